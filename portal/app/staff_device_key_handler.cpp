/*
 * Turns each accepted page message into one piece of key work and sends the result back as the
 * script reply. A message is first checked and parsed, and then its request type picks the work:
 * signing goes through the base class's prompt, the other requests through its run. The reply is
 * moved along with the work, so each path has exactly one owner of it. Work closures carry copies
 * of the services and of the request's values, never the handler itself.
 */
#include "portal/app/staff_device_key_handler.hpp"

#include "portal/app/key_handler_reply.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

namespace qlm {

StaffDeviceKeyHandler::StaffDeviceKeyHandler(std::function<bool(const ScriptMessage&)> mayAsk,
                                             std::function<bool()> isLocked, KeyServices services, MainQueue& mainQueue)
    : KeyChannelHandler(staffDeviceKeyQueueLabel, std::move(mayAsk), std::move(isLocked), services, mainQueue) {}

// Uses prompt instead of run because signing may show the fingerprint prompt. The bytes are moved
// out of the closure when it runs, so the closure is good for one run only.
void StaffDeviceKeyHandler::sign(StaffDeviceKeySignArguments arguments, ScriptReply reply) {
  prompt(
      [arguments = std::move(arguments)](KeyServices services, const std::shared_ptr<SerialWorkQueue>& on,
                                         Once<StaffDeviceKeyAnswer> done) mutable {
        staffDeviceKeySign(services, arguments.keyAlias, std::move(arguments.bytes), arguments.reason, on,
                           std::move(done));
      },
      std::move(reply));
}

namespace {
// Adapts the page's reply to the answer type of the key functions. The reply is moved in, so the
// caller can no longer answer by itself afterwards.
UniqueFunction<void(StaffDeviceKeyAnswer)> answering(ScriptReply reply) {
  return [reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable { reply(keyHandlerReply(answer)); };
}
}  // namespace

void StaffDeviceKeyHandler::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
  // A message that is not accepted and a body that cannot be parsed get the same refusal, so the
  // page cannot tell the two apart.
  if (!accepts(message, staffDeviceKeyHandlerName)) {
    return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  }
  auto request = parseStaffDeviceKeyMessage(message.body);
  if (!request) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  const KeyServices services = this->services();
  using R = StaffDeviceKeyRequest;
  auto& value = request->value;
  if (auto* arguments = std::get_if<R::Sign>(&value)) return sign(std::move(*arguments), std::move(reply));
  if (std::holds_alternative<R::CreateKey>(value)) {
    // Among the requests handed to run, creating a key is the only one turned down here under the
    // lock.
    if (isLocked()) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unavailable));
    return run([services] { return staffDeviceKeyCreate(services); }, answering(std::move(reply)));
  }
  if (auto* remove = std::get_if<R::DeleteKey>(&value)) {
    // The alias is copied because `request` ends with this method, while the work runs later on
    // the queue.
    return run([services, alias = remove->keyAlias] { return staffDeviceKeyDelete(services, alias); },
               answering(std::move(reply)));
  }
  if (auto* store = std::get_if<R::StoreCredential>(&value)) {
    return run([services, id = store->credentialId,
                alias = store->keyAlias] { return staffDeviceKeyStoreCredential(services, id, alias); },
               answering(std::move(reply)));
  }
  // The requests without arguments share one run call. `work` starts empty, so a new request type
  // needs its own branch before that call.
  UniqueFunction<StaffDeviceKeyAnswer()> work;
  if (std::holds_alternative<R::IsAvailable>(value)) work = [services] { return staffDeviceKeyIsAvailable(services); };
  if (std::holds_alternative<R::StoredCredential>(value)) {
    work = [services] { return staffDeviceKeyStoredCredential(services); };
  }
  if (std::holds_alternative<R::ClearCredential>(value)) {
    work = [services] { return staffDeviceKeyClearCredential(services); };
  }
  run(std::move(work), answering(std::move(reply)));
}

}  // namespace qlm
