#include "portal/app/page_channels.hpp"

#include "portal/bridge/dock_badge.hpp"

namespace qlm {

namespace {
// Receivers present in this build; each feature switches its own on when it lands.
constexpr bool reminderReceiverLanded = true;
constexpr bool adminAlertReceiverLanded = true;
constexpr bool doxyPaneReceiverLanded = true;
constexpr bool staffDeviceKeyReceiverLanded = true;
constexpr bool deviceGrantReceiverLanded = true;
}  // namespace

std::vector<PageChannel> pageChannels(const AppFlavor& flavor, std::string_view reminderHandlerName) {
  std::vector<PageChannel> channels;
  auto add = [&](bool wanted, std::string_view name, ChannelReceiver receiver, bool replies) {
    if (wanted) channels.push_back({std::string(name), receiver, replies});
  };
  add(flavor.reminders && reminderReceiverLanded, reminderHandlerName, ChannelReceiver::router, true);
  add(flavor.adminAlerts && adminAlertReceiverLanded, adminAlertHandlerName, ChannelReceiver::router, true);
  add(flavor.nativeDoxyPane && doxyPaneReceiverLanded, doxyPaneHandlerName, ChannelReceiver::router, true);
  add(flavor.staffDeviceKeys && staffDeviceKeyReceiverLanded, staffDeviceKeyHandlerName,
      ChannelReceiver::staffDeviceKeyHandler, true);
  add(flavor.deviceGrant && deviceGrantReceiverLanded, deviceGrantHandlerName, ChannelReceiver::deviceGrantHandler,
      true);
  add(true, dockBadgeHandlerName, ChannelReceiver::dockBadgeHandler, false);
  return channels;
}

}  // namespace qlm
