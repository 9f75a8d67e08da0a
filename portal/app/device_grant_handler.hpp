#pragma once
// The receiver of the "deviceGrant" channel (client flavor): checks each
// message, runs its request on the serial work queue
// "org.quellmoor.device-grant", allows one read prompt at a time and none
// under the lock (writes ask nobody and are never held back), and answers the
// page from the main queue.
#include "portal/platform/main_queue.hpp"
#include "portal/platform/script_message.hpp"
#include "portal/platform/work_queue.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qlm {

inline constexpr std::string_view deviceGrantQueueLabel = "org.quellmoor.device-grant";

class DeviceGrantHandler : public ScriptMessageReplyHandler, public std::enable_shared_from_this<DeviceGrantHandler> {
 public:
  // `mayAsk` and `isLocked` hold the delegate weakly: false and true once it is gone.
  DeviceGrantHandler(std::function<bool(const ScriptMessage&)> mayAsk, std::function<bool()> isLocked,
                     KeyServices services, MainQueue& mainQueue);

  // Main queue.
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;
  // Runs `work` on the work queue, then hands its answer to `then` on the main queue.
  void run(UniqueFunction<StaffDeviceKeyAnswer()> work, UniqueFunction<void(StaffDeviceKeyAnswer)> then);
  bool prompting() const { return prompting_; }

 private:
  void read(ScriptReply reply);

  std::function<bool(const ScriptMessage&)> mayAsk_;
  std::function<bool()> isLocked_;
  KeyServices services_;
  MainQueue& mainQueue_;
  std::shared_ptr<SerialWorkQueue> work_;
  bool prompting_ = false;  // main queue only
};

}  // namespace qlm
