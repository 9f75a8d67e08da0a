/*
 * Turns each message of the device-grant channel into one storage operation and one reply. A
 * message that fails the channel check or does not parse is refused at once. A read goes to the
 * prompt path of the base class, while each other request becomes a closure for run(), whose
 * answer is then converted for the page.
 */
#include "portal/app/device_grant_handler.hpp"

#include "portal/app/key_handler_reply.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_message.hpp"
#include "portal/grant/device_grant_storage.hpp"

namespace qlm {

DeviceGrantHandler::DeviceGrantHandler(std::function<bool(const ScriptMessage&)> mayAsk, std::function<bool()> isLocked,
                                       KeyServices services, MainQueue& mainQueue)
    : KeyChannelHandler(deviceGrantQueueLabel, std::move(mayAsk), std::move(isLocked), services, mainQueue) {}

void DeviceGrantHandler::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
  if (!accepts(message, deviceGrantHandlerName)) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  auto request = parseDeviceGrantMessage(message.body);
  if (!request) return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));
  // The closures below capture this copy, so the work does not reach back into the handler for its
  // services.
  const KeyServices services = this->services();
  UniqueFunction<StaffDeviceKeyAnswer()> work;
  // A write is picked out by its type because its payload has to move into the closure: the parsed
  // request ends with this call, before the work need have run.
  if (auto* write = std::get_if<DeviceGrantRequest::Write>(&request->value)) {
    work = [services, write = std::move(*write)] {
      return deviceGrantWrite(services, write.material, write.lookupHash, write.grantId);
    };
  } else {
    switch (request->method()) {
      // The reply moves into the prompt, so this case must return: run() below would otherwise be
      // given a reply that has been moved away.
      case DeviceGrantMethod::read: return prompt(&deviceGrantRead, std::move(reply));
      case DeviceGrantMethod::isAvailable: work = [services] { return deviceGrantIsAvailable(services); }; break;
      case DeviceGrantMethod::info: work = [services] { return deviceGrantStoredInfo(services); }; break;
      case DeviceGrantMethod::clear: work = [services] { return deviceGrantClear(services); }; break;
      case DeviceGrantMethod::offerDeclined: work = [services] { return deviceGrantOfferDeclined(services); }; break;
      case DeviceGrantMethod::declineOffer: work = [services] { return deviceGrantDeclineOffer(services); }; break;
      case DeviceGrantMethod::write:
        return reply(keyHandlerRefusal(StaffDeviceKeyRefusal::unknown));  // carries its payload above
    }
  }
  run(std::move(work),
      [reply = std::move(reply)](StaffDeviceKeyAnswer answer) mutable { reply(keyHandlerReply(answer)); });
}

}  // namespace qlm
