/*
 * Turns a script message from the page into a typed request, or into nothing. The version and
 * method are read first; a write then goes through readWrite, which checks each member's form,
 * while the other methods may carry no further members. There is no partial result: one bad
 * member, even an optional one, drops the request.
 */
#include "portal/grant/device_grant_message.hpp"

#include "portal/core/raw_value.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/optional_member.hpp"

namespace qlm {
namespace {

std::optional<DeviceGrantRequest> readWrite(const PageMessage& message) {
  if (!message.hasKeys({"v", "method", "lookupKey", "secret", "lookupHash"}, {"grantId", "label", "pendingSecret"})) {
    return std::nullopt;
  }
  auto lookupKey = message.string("lookupKey");
  if (!lookupKey || !isDeviceGrantLookupKey(*lookupKey)) return std::nullopt;
  auto secret = message.string("secret");
  if (!secret || !isDeviceGrantSecret(*secret)) return std::nullopt;
  auto lookupHash = message.string("lookupHash");
  if (!lookupHash || !isDeviceGrantLookupHash(*lookupHash)) return std::nullopt;
  // Two results are nested here: the outer one is empty when the member is present but malformed,
  // which refuses the message, and the inner one is empty when the page left the member out.
  auto grantId = optionalStringMember(message, "grantId", isDeviceGrantId);
  if (!grantId) return std::nullopt;
  auto label = optionalStringMember(message, "label", isDeviceGrantLabel);
  if (!label) return std::nullopt;
  // A pending secret has to differ from the current one; a message that repeats the same token in
  // both members is refused.
  auto pending = optionalStringMember(
      message, "pendingSecret", [&](std::string_view text) { return isDeviceGrantSecret(text) && text != *secret; });
  if (!pending) return std::nullopt;
  DeviceGrantMaterial material{std::string(*lookupKey), std::string(*secret), std::move(*label), std::move(*pending)};
  return DeviceGrantRequest{
      DeviceGrantRequest::Write{std::move(material), std::string(*lookupHash), std::move(*grantId)}};
}

}  // namespace

std::string_view toRawValue(DeviceGrantMethod method) {
  switch (method) {
    case DeviceGrantMethod::isAvailable: return "isAvailable";
    case DeviceGrantMethod::info: return "info";
    case DeviceGrantMethod::read: return "read";
    case DeviceGrantMethod::write: return "write";
    case DeviceGrantMethod::clear: return "clear";
    case DeviceGrantMethod::offerDeclined: return "offerDeclined";
    case DeviceGrantMethod::declineOffer: return "declineOffer";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::optional<DeviceGrantMethod> deviceGrantMethodFromRawValue(std::string_view text) {
  return caseWithRawValue(allDeviceGrantMethods, text);
}

DeviceGrantMethod DeviceGrantRequest::method() const {
  // Only the bare methods are stored as such; a Write implies its method. The parser sends "write"
  // through readWrite, so a parsed request that reports write does hold a Write.
  if (const auto* bare = std::get_if<DeviceGrantMethod>(&value)) return *bare;
  return DeviceGrantMethod::write;
}

std::optional<DeviceGrantRequest> parseDeviceGrantMessage(const ScriptBody& body) {
  auto message = PageMessage::read(body, deviceGrantMessageMaxBytes);
  if (!message || message->integer("v") != deviceGrantMessageVersion) return std::nullopt;
  auto methodText = message->string("method");
  auto method = methodText ? deviceGrantMethodFromRawValue(*methodText) : std::nullopt;
  if (!method) return std::nullopt;
  if (*method == DeviceGrantMethod::write) return readWrite(*message);
  // A bare method with extra members is refused, for example "read" sent together with a "label".
  if (!message->hasKeys({"v", "method"})) return std::nullopt;
  return DeviceGrantRequest{*method};
}

}  // namespace qlm
