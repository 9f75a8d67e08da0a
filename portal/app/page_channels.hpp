#pragma once
// The page-to-app channels each flavor registers at launch, in order. The
// names are the features' own.
#include "portal/alerts/admin_alert_words.hpp"
#include "portal/bridge/dock_badge.hpp"
#include "portal/core/app_flavor.hpp"
#include "portal/doxy/doxy_pane_message.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class ChannelReceiver { router, staffDeviceKeyHandler, deviceGrantHandler, dockBadgeHandler };

struct PageChannel {
  std::string name;
  ChannelReceiver receiver;
  bool replies;
};

// A feature's channel is listed only in the flavors that have the feature:
// elsewhere the page finds no channel for it.
std::vector<PageChannel> pageChannels(const AppFlavor& flavor, std::string_view reminderHandlerName);

}  // namespace qlm
