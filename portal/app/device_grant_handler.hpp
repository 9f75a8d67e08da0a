#pragma once
// The receiver of the "deviceGrant" channel (client flavor): checks each
// message, runs its request on the serial work queue
// "org.quellmoor.device-grant", allows one read prompt at a time and none
// under the lock (writes ask nobody and are never held back), and answers the
// page from the main queue.
#include "portal/app/key_channel_handler.hpp"

#include <functional>
#include <string_view>

namespace qlm {

inline constexpr std::string_view deviceGrantQueueLabel = "org.quellmoor.device-grant";

class DeviceGrantHandler : public KeyChannelHandler {
 public:
  // `mayAsk` and `isLocked` hold the delegate weakly: false and true once it is gone.
  DeviceGrantHandler(std::function<bool(const ScriptMessage&)> mayAsk, std::function<bool()> isLocked,
                     KeyServices services, MainQueue& mainQueue);

  // Main queue.
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;
};

}  // namespace qlm
