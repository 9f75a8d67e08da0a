/*
 * Turns a page message into a typed request, or nothing. The parser reads the message under a size
 * limit, checks the version, looks up the method and hands over to a reader for that method, which
 * checks the member names before the values. Sign requests go through staffDeviceKeySignArguments,
 * which also decodes the data. The request's variant index doubles as its method, so the variant,
 * the enum and the method list must keep one order.
 */
#include "portal/staffkey/staff_device_key_message.hpp"

#include "portal/core/raw_value.hpp"
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

namespace qlm {
namespace {

using Request = StaffDeviceKeyRequest;

std::optional<Request> readDeleteKey(const PageMessage& message) {
  if (!message.hasKeys({"v", "method", "keyAlias"})) return std::nullopt;
  auto alias = message.string("keyAlias");
  // The alias is tested for presence before it is dereferenced, and its form is checked here so
  // that a DeleteKey built by this reader always names a well-formed key.
  if (!alias || !isStaffDeviceKeyAlias(*alias)) return std::nullopt;
  return Request{Request::DeleteKey{std::string(*alias)}};
}

std::optional<Request> readStoreCredential(const PageMessage& message) {
  if (!message.hasKeys({"v", "method", "credentialId", "keyAlias"})) return std::nullopt;
  auto id = message.string("credentialId");
  auto alias = message.string("keyAlias");
  if (!id || !isStaffDeviceCredentialId(*id) || !alias || !isStaffDeviceKeyAlias(*alias)) return std::nullopt;
  return Request{Request::StoreCredential{std::string(*id), std::string(*alias)}};
}

std::optional<Request> readSign(const PageMessage& message) {
  if (!message.hasKeys({"v", "method", "keyAlias", "data", "reason"})) return std::nullopt;
  auto alias = message.string("keyAlias");
  auto data = message.string("data");
  auto reason = message.string("reason");
  // Presence is settled for all three strings before the shared argument check dereferences them.
  if (!alias || !data || !reason) return std::nullopt;
  auto arguments = staffDeviceKeySignArguments(*alias, *data, *reason);
  if (!arguments) return std::nullopt;
  return Request{std::move(*arguments)};
}

// The methods that carry nothing but "v" and "method".
std::optional<Request> readBare(const PageMessage& message, Request request) {
  // The caller builds the request beforehand, but it is released only if the member names fit.
  if (!message.hasKeys({"v", "method"})) return std::nullopt;
  return request;
}

}  // namespace

std::string_view toRawValue(StaffDeviceKeyMethod method) {
  switch (method) {
    case StaffDeviceKeyMethod::isAvailable: return "isAvailable";
    case StaffDeviceKeyMethod::createKey: return "createKey";
    case StaffDeviceKeyMethod::sign: return "sign";
    case StaffDeviceKeyMethod::deleteKey: return "deleteKey";
    case StaffDeviceKeyMethod::storedCredential: return "storedCredential";
    case StaffDeviceKeyMethod::storeCredential: return "storeCredential";
    case StaffDeviceKeyMethod::clearCredential: return "clearCredential";
  }
  return "";
}

std::optional<StaffDeviceKeyMethod> staffDeviceKeyMethodFromRawValue(std::string_view text) {
  return caseWithRawValue(allStaffDeviceKeyMethods, text);
}

// This compares counts only. Two swapped alternatives would still build, and method() would then
// name the wrong method.
static_assert(std::variant_size_v<decltype(StaffDeviceKeyRequest::value)> == allStaffDeviceKeyMethods.size());

// A Sign request sits at index 2, for example, and the list's entry 2 is sign.
StaffDeviceKeyMethod StaffDeviceKeyRequest::method() const { return allStaffDeviceKeyMethods[value.index()]; }

std::optional<StaffDeviceKeySignArguments> staffDeviceKeySignArguments(std::string_view keyAlias, std::string_view data,
                                                                       std::string_view reason) {
  if (!isStaffDeviceKeyAlias(keyAlias) || !isStaffDeviceKeyReason(reason)) return std::nullopt;
  // The text is bounded before decoding, so an oversized string costs no decoding work. The bound
  // does not replace the byte limit: 2048 base64 characters can decode to 1536 bytes, which
  // isStaffDeviceKeyMessage refuses as over 1024.
  if (data.size() > staffDeviceKeyDataTextMaxBytes) return std::nullopt;
  auto bytes = base64Decode(data);
  if (!bytes || !isStaffDeviceKeyMessage(*bytes)) return std::nullopt;
  return StaffDeviceKeySignArguments{std::string(keyAlias), std::move(*bytes), std::string(reason)};
}

std::optional<StaffDeviceKeyRequest> parseStaffDeviceKeyMessage(const ScriptBody& body) {
  auto message = PageMessage::read(body, staffDeviceKeyMessageMaxBytes);
  // The version is settled before the method is looked at, so another version is refused whatever
  // method it names.
  if (!message || message->integer("v") != staffDeviceKeyMessageVersion) return std::nullopt;
  auto methodText = message->string("method");
  auto method = methodText ? staffDeviceKeyMethodFromRawValue(*methodText) : std::nullopt;
  if (!method) return std::nullopt;
  switch (*method) {
    case StaffDeviceKeyMethod::isAvailable: return readBare(*message, Request{Request::IsAvailable{}});
    case StaffDeviceKeyMethod::createKey: return readBare(*message, Request{Request::CreateKey{}});
    case StaffDeviceKeyMethod::sign: return readSign(*message);
    case StaffDeviceKeyMethod::deleteKey: return readDeleteKey(*message);
    case StaffDeviceKeyMethod::storedCredential: return readBare(*message, Request{Request::StoredCredential{}});
    case StaffDeviceKeyMethod::storeCredential: return readStoreCredential(*message);
    case StaffDeviceKeyMethod::clearCredential: return readBare(*message, Request{Request::ClearCredential{}});
  }
  // Each named method returns above; this covers a value outside the enum.
  return std::nullopt;
}

}  // namespace qlm
