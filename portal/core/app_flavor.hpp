#pragma once
// The two apps built from one source: which pages are their own and which
// features they carry. Exactly one flavor is active in a built program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

struct AppFlavor {
  std::string id;
  std::string name;
  std::string homePath;
  std::vector<std::string> pages;
  std::string lockReason;
  bool reminders = false;
  bool staffDeviceKeys = false;
  bool deviceGrant = false;
  bool adminAlerts = false;
  std::optional<std::string> helpPath;
  bool holdsCaptureAtLock = false;
  bool nativeDoxyPane = false;

  static const AppFlavor& client();
  static const AppFlavor& admin();

  // Exact, case-sensitive prefix test on the percent-encoded path (no query).
  bool showsPage(std::string_view percentEncodedPath) const;

  bool operator==(const AppFlavor&) const = default;
};

}  // namespace qlm
