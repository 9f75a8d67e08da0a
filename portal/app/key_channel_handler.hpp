#pragma once
// What the receivers of the two key channels share ("staffDeviceKey" in the
// admin flavor, "deviceGrant" in the client's): the check of each message's
// channel and sender, a serial work queue of their own where every keychain,
// key and owner-check step runs, one owner prompt at a time and none under
// the lock, and every answer handed back on the main queue.
#include "portal/platform/main_queue.hpp"
#include "portal/platform/script_message.hpp"
#include "portal/platform/work_queue.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qlm {

class KeyChannelHandler : public ScriptMessageReplyHandler, public std::enable_shared_from_this<KeyChannelHandler> {
 public:
  // Runs `work` on the work queue, then hands its answer to `then` on the main queue.
  void run(UniqueFunction<StaffDeviceKeyAnswer()> work, UniqueFunction<void(StaffDeviceKeyAnswer)> then);
  bool prompting() const { return prompting_; }

 protected:
  // `mayAsk` and `isLocked` hold the delegate weakly: false and true once it is gone.
  KeyChannelHandler(std::string_view queueLabel, std::function<bool(const ScriptMessage&)> mayAsk,
                    std::function<bool()> isLocked, KeyServices services, MainQueue& mainQueue);

  // Whether `message` came on `channel` from a page the delegate lets ask.
  bool accepts(const ScriptMessage& message, std::string_view channel) const;
  bool isLocked() const { return isLocked_(); }
  const KeyServices& services() const { return services_; }

  // A step that asks the owner, started on the work queue; it answers `done` once.
  using PromptStep = UniqueFunction<void(KeyServices services, const std::shared_ptr<SerialWorkQueue>& on,
                                         Once<StaffDeviceKeyAnswer> done)>;
  // Refused under the lock and while another prompt is up; the reply follows the step's answer.
  void prompt(PromptStep step, ScriptReply reply);

 private:
  std::function<bool(const ScriptMessage&)> mayAsk_;
  std::function<bool()> isLocked_;
  KeyServices services_;
  MainQueue& mainQueue_;
  std::shared_ptr<SerialWorkQueue> work_;
  bool prompting_ = false;  // main queue only
};

}  // namespace qlm
