#include "portal/core/app_flavor.hpp"

namespace qlm {

const AppFlavor& AppFlavor::client() {
  static const AppFlavor flavor{
      .id = "client",
      .name = "Quellmoor",
      .homePath = "/portal",
      .pages = {"/portal", "/signin", "/checkout", "/account-deleted"},
      .lockReason = "unlock your Quellmoor Client Portal",
      .reminders = true,
      .staffDeviceKeys = false,
      .deviceGrant = true,
      .adminAlerts = false,
      .helpPath = "/help",
      .holdsCaptureAtLock = false,
      .nativeDoxyPane = false,
  };
  return flavor;
}

const AppFlavor& AppFlavor::admin() {
  static const AppFlavor flavor{
      .id = "admin",
      .name = "Quellmoor Admin",
      .homePath = "/admin",
      .pages = {"/admin", "/signin"},
      .lockReason = "unlock the Quellmoor Admin Portal",
      .reminders = false,
      .staffDeviceKeys = true,
      .deviceGrant = false,
      .adminAlerts = true,
      .helpPath = std::nullopt,
      .holdsCaptureAtLock = true,
      .nativeDoxyPane = true,
  };
  return flavor;
}

bool AppFlavor::showsPage(std::string_view path) const {
  for (const auto& page : pages) {
    if (path == page) return true;
    if (path.size() > page.size() && path.starts_with(page) && path[page.size()] == '/') return true;
  }
  return false;
}

}  // namespace qlm
