// Any text on the device grant channel: the parser never crashes, and a write
// it accepts always makes records that read back to the same grant.
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_message.hpp"
#include "portal/grant/device_grant_records.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void check(bool promise) {
  if (!promise) std::abort();
}

void checkWrite(const qlm::DeviceGrantRequest::Write& write) {
  const auto& material = write.material;
  check(qlm::isDeviceGrantLookupKey(material.lookupKey) && qlm::isDeviceGrantSecret(material.secret));
  // A pending secret is optional, but when there is one it must differ from the current secret.
  check(!material.pendingSecret || *material.pendingSecret != material.secret);
  auto plaintext = qlm::deviceGrantPlaintext(material);
  check(plaintext.has_value());
  // The reader's result is compared as an optional, so a plaintext it refuses aborts just like one
  // that reads back differently.
  check(qlm::readDeviceGrantPlaintext(plaintext) == material);
  // The protection is not taken from the message, so the same hash and grant id are tried with
  // both kinds.
  for (auto protection : {qlm::DeviceGrantProtection::touchID, qlm::DeviceGrantProtection::password}) {
    qlm::DeviceGrantInfo info{write.lookupHash, write.grantId, protection};
    auto record = qlm::deviceGrantInfoRecord(info);
    check(record.has_value());
    check(qlm::readDeviceGrantInfoRecord(record) == info);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto request = qlm::parseDeviceGrantMessage(qlm::ScriptBody::ofText(text));
  if (!request) return 0;
  check(size <= qlm::deviceGrantMessageMaxBytes);
  // Only a write has records to check; each accepted request, write or not, goes on to the method
  // check below, where the raw value must lead back to the same method.
  if (const auto* write = std::get_if<qlm::DeviceGrantRequest::Write>(&request->value)) checkWrite(*write);
  check(qlm::deviceGrantMethodFromRawValue(qlm::toRawValue(request->method())) == request->method());
  return 0;
}
