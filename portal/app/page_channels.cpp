/*
 * Builds the list of page channels for a flavor. Each feature flag adds its own entry, the Dock
 * badge is added for every flavor, and entries keep the order of the calls.
 */
#include "portal/app/page_channels.hpp"

#include "portal/bridge/dock_badge.hpp"

namespace qlm {

std::vector<PageChannel> pageChannels(const AppFlavor& flavor, std::string_view reminderHandlerName) {
  std::vector<PageChannel> channels;
  auto add = [&](bool wanted, std::string_view name, ChannelReceiver receiver, bool replies) {
    if (wanted) channels.push_back({std::string(name), receiver, replies});
  };
  // Messages for the router are told apart by name in didReceiveScriptMessage; a new router
  // channel needs a branch there, or it is refused.
  add(flavor.reminders, reminderHandlerName, ChannelReceiver::router, true);
  add(flavor.adminAlerts, adminAlertHandlerName, ChannelReceiver::router, true);
  add(flavor.nativeDoxyPane, doxyPaneHandlerName, ChannelReceiver::router, true);
  add(flavor.staffDeviceKeys, staffDeviceKeyHandlerName, ChannelReceiver::staffDeviceKeyHandler, true);
  add(flavor.deviceGrant, deviceGrantHandlerName, ChannelReceiver::deviceGrantHandler, true);
  add(true, dockBadgeHandlerName, ChannelReceiver::dockBadgeHandler, false);
  return channels;
}

}  // namespace qlm
