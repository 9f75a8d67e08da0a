#include "portal/app/staff_device_key_handler.hpp"

#include "portal/app/key_handler_reply.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

namespace qlm {

StaffDeviceKeyHandler::StaffDeviceKeyHandler(std::function<bool(const ScriptMessage&)> mayAsk,
                                             std::function<bool()> isLocked, KeyServices services,
                                             MainQueue& mainQueue)
    : mayAsk_(std::move(mayAsk)),
      isLocked_(std::move(isLocked)),
      services_(services),
      mainQueue_(mainQueue),
      work_(std::make_shared<SerialWorkQueue>(std::string(staffDeviceKeyQueueLabel))) {}

void StaffDeviceKeyHandler::run(UniqueFunction<StaffDeviceKeyAnswer()> work,
                                UniqueFunction<void(StaffDeviceKeyAnswer)> then) {
  work_->post([&main = mainQueue_, work = std::move(work), then = std::move(then)]() mutable {
    auto answer = work();
    main.post([then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
  });
}

void StaffDeviceKeyHandler::sign(StaffDeviceKeySignArguments arguments, ScriptReply reply) {
  if (isLocked_()) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unavailable));
  if (prompting_) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));  // one prompt at a time
  prompting_ = true;
  auto finish = [weak = weak_from_this(), reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable {
    if (auto self = weak.lock()) self->prompting_ = false;
    reply(keyHandlerReply(answer));
  };
  Once<StaffDeviceKeyAnswer> done(
      [&main = mainQueue_, finish = std::move(finish)](StaffDeviceKeyAnswer answer) mutable {
        main.post([finish = std::move(finish), answer = std::move(answer)]() mutable { finish(std::move(answer)); });
      },
      StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown));
  work_->post([services = services_, arguments = std::move(arguments), queue = std::weak_ptr(work_),
               done = std::move(done)]() mutable {
    auto on = queue.lock();
    if (!on) return;
    staffDeviceKeySign(services, arguments.keyAlias, std::move(arguments.bytes), arguments.reason, on,
                       std::move(done));
  });
}

namespace {
UniqueFunction<void(StaffDeviceKeyAnswer)> answering(ScriptReply reply) {
  return [reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable { reply(keyHandlerReply(answer)); };
}
}  // namespace

void StaffDeviceKeyHandler::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
  if (message.name != staffDeviceKeyHandlerName || !mayAsk_ || !mayAsk_(message)) {
    return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  }
  auto request = parseStaffDeviceKeyMessage(message.body);
  if (!request) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  const KeyServices services = services_;
  using R = StaffDeviceKeyRequest;
  auto& value = request->value;
  if (auto* arguments = std::get_if<R::Sign>(&value)) return sign(std::move(*arguments), std::move(reply));
  if (std::holds_alternative<R::CreateKey>(value)) {
    if (isLocked_()) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unavailable));
    return run([services] { return staffDeviceKeyCreate(services); }, answering(std::move(reply)));
  }
  if (auto* remove = std::get_if<R::DeleteKey>(&value)) {
    return run([services, alias = remove->keyAlias] { return staffDeviceKeyDelete(services, alias); },
               answering(std::move(reply)));
  }
  if (auto* store = std::get_if<R::StoreCredential>(&value)) {
    return run([services, id = store->credentialId, alias = store->keyAlias] {
      return staffDeviceKeyStoreCredential(services, id, alias);
    }, answering(std::move(reply)));
  }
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
