// Any text on the staff key channel: the parser never crashes, and whatever it
// accepts keeps its promises (well-formed alias and id, signable bytes, a plain
// reason). The strict base64 and the text helpers get the same input.
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/plain_text.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool promise) {
  if (!promise) std::abort();
}

void checkRequest(const qlm::StaffDeviceKeyRequest& request) {
  using R = qlm::StaffDeviceKeyRequest;
  if (const auto* sign = std::get_if<R::Sign>(&request.value)) {
    check(qlm::isStaffDeviceKeyAlias(sign->keyAlias));
    check(qlm::isStaffDeviceKeyMessage(sign->bytes));
    check(qlm::isStaffDeviceKeyReason(sign->reason));
    // What was accepted is accepted again from its canonical encoding.
    check(qlm::staffDeviceKeySignArguments(sign->keyAlias, qlm::base64Encode(sign->bytes), sign->reason) == *sign);
  } else if (const auto* del = std::get_if<R::DeleteKey>(&request.value)) {
    check(qlm::isStaffDeviceKeyAlias(del->keyAlias));
  } else if (const auto* store = std::get_if<R::StoreCredential>(&request.value)) {
    check(qlm::isStaffDeviceCredentialId(store->credentialId) && qlm::isStaffDeviceKeyAlias(store->keyAlias));
  }
  check(qlm::staffDeviceKeyMethodFromRawValue(qlm::toRawValue(request.method())) == request.method());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  if (auto request = qlm::parseStaffDeviceKeyMessage(qlm::ScriptBody::ofText(text))) checkRequest(*request);

  if (auto bytes = qlm::base64Decode(text)) {
    check(bytes->size() <= text.size());
    check(qlm::base64Decode(qlm::base64Encode(*bytes)) == *bytes);
  }

  auto lowered = qlm::lowercasedFirstCharacter(text);
  if (qlm::userPerceivedCharacterCount(text)) check(qlm::userPerceivedCharacterCount(lowered).has_value());
  if (qlm::isStaffDeviceKeyReason(text)) check(qlm::userPerceivedCharacterCount(text) <= std::size_t{120});
  return 0;
}
