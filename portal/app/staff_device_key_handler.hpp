#pragma once
// The receiver of the "staffDeviceKey" channel (admin flavor): checks each
// message, runs its request on the serial work queue
// "org.quellmoor.staff-device-key", allows one fingerprint prompt at a time
// and none under the lock, and answers the page from the main queue.
#include "portal/platform/main_queue.hpp"
#include "portal/platform/script_message.hpp"
#include "portal/platform/work_queue.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qlm {

inline constexpr std::string_view staffDeviceKeyQueueLabel = "org.quellmoor.staff-device-key";

class StaffDeviceKeyHandler : public ScriptMessageReplyHandler,
                              public std::enable_shared_from_this<StaffDeviceKeyHandler> {
 public:
  // `mayAsk` and `isLocked` hold the delegate weakly: false and true once it is gone.
  StaffDeviceKeyHandler(std::function<bool(const ScriptMessage&)> mayAsk, std::function<bool()> isLocked,
                        KeyServices services, MainQueue& mainQueue);

  // Main queue.
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;
  // Runs `work` on the work queue, then hands its answer to `then` on the main queue.
  void run(UniqueFunction<StaffDeviceKeyAnswer()> work, UniqueFunction<void(StaffDeviceKeyAnswer)> then);
  bool prompting() const { return prompting_; }

 private:
  void sign(StaffDeviceKeySignArguments arguments, ScriptReply reply);

  std::function<bool(const ScriptMessage&)> mayAsk_;
  std::function<bool()> isLocked_;
  KeyServices services_;
  MainQueue& mainQueue_;
  std::shared_ptr<SerialWorkQueue> work_;
  bool prompting_ = false;  // main queue only
};

}  // namespace qlm
