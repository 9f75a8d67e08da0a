#pragma once
// The receiver of the "staffDeviceKey" channel (admin flavor): checks each
// message, runs its request on the serial work queue
// "org.quellmoor.staff-device-key", allows one fingerprint prompt at a time
// and none under the lock, and answers the page from the main queue.
#include "portal/app/key_channel_handler.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

#include <functional>
#include <string_view>

namespace qlm {

inline constexpr std::string_view staffDeviceKeyQueueLabel = "org.quellmoor.staff-device-key";

class StaffDeviceKeyHandler : public KeyChannelHandler {
 public:
  // `mayAsk` and `isLocked` hold the delegate weakly: false and true once it is gone.
  StaffDeviceKeyHandler(std::function<bool(const ScriptMessage&)> mayAsk, std::function<bool()> isLocked,
                        KeyServices services, MainQueue& mainQueue);

  // Main queue.
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;

 private:
  void sign(StaffDeviceKeySignArguments arguments, ScriptReply reply);
};

}  // namespace qlm
