#include "portal/app/device_grant_handler.hpp"

#include "portal/app/key_handler_reply.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_message.hpp"
#include "portal/grant/device_grant_storage.hpp"

namespace qlm {

DeviceGrantHandler::DeviceGrantHandler(std::function<bool(const ScriptMessage&)> mayAsk,
                                       std::function<bool()> isLocked, KeyServices services, MainQueue& mainQueue)
    : mayAsk_(std::move(mayAsk)),
      isLocked_(std::move(isLocked)),
      services_(services),
      mainQueue_(mainQueue),
      work_(std::make_shared<SerialWorkQueue>(std::string(deviceGrantQueueLabel))) {}

void DeviceGrantHandler::run(UniqueFunction<StaffDeviceKeyAnswer()> work,
                             UniqueFunction<void(StaffDeviceKeyAnswer)> then) {
  work_->post([&main = mainQueue_, work = std::move(work), then = std::move(then)]() mutable {
    auto answer = work();
    main.post([then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
  });
}

void DeviceGrantHandler::read(ScriptReply reply) {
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
  work_->post([services = services_, queue = std::weak_ptr(work_), done = std::move(done)]() mutable {
    auto on = queue.lock();
    if (!on) return;
    deviceGrantRead(services, on, std::move(done));
  });
}

void DeviceGrantHandler::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
  if (message.name != deviceGrantHandlerName || !mayAsk_ || !mayAsk_(message)) {
    return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  }
  auto request = parseDeviceGrantMessage(message.body);
  if (!request) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  const KeyServices services = services_;
  UniqueFunction<StaffDeviceKeyAnswer()> work;
  if (auto* write = std::get_if<DeviceGrantRequest::Write>(&request->value)) {
    work = [services, write = std::move(*write)] {
      return deviceGrantWrite(services, write.material, write.lookupHash, write.grantId);
    };
  } else {
    switch (request->method()) {
      case DeviceGrantMethod::read:
        return read(std::move(reply));
      case DeviceGrantMethod::isAvailable:
        work = [services] { return deviceGrantIsAvailable(services); };
        break;
      case DeviceGrantMethod::info:
        work = [services] { return deviceGrantStoredInfo(services); };
        break;
      case DeviceGrantMethod::clear:
        work = [services] { return deviceGrantClear(services); };
        break;
      case DeviceGrantMethod::offerDeclined:
        work = [services] { return deviceGrantOfferDeclined(services); };
        break;
      case DeviceGrantMethod::declineOffer:
        work = [services] { return deviceGrantDeclineOffer(services); };
        break;
      case DeviceGrantMethod::write:
        return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));  // carries its payload above
    }
  }
  run(std::move(work), [reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable {
    reply(keyHandlerReply(answer));
  });
}

}  // namespace qlm
