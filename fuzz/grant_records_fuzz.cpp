// Any bytes found in the keychain: the readers of the staff credential record,
// the sealed grant's plaintext and the grant's info record never crash, and
// what they accept is written back to a record that reads the same.
#include "portal/grant/device_grant_records.hpp"
#include "portal/staffkey/staff_credential_record.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<std::vector<std::uint8_t>> bytes = std::vector<std::uint8_t>(data, data + size);

  if (auto credential = qlm::readStaffDeviceCredentialRecord(bytes)) {
    auto record = qlm::staffDeviceCredentialRecord(credential->credentialId, credential->keyAlias);
    check(record.has_value());
    check(qlm::readStaffDeviceCredentialRecord(record) == credential);
  }
  if (auto material = qlm::readDeviceGrantPlaintext(bytes)) {
    auto plaintext = qlm::deviceGrantPlaintext(*material);
    check(plaintext.has_value());
    check(qlm::readDeviceGrantPlaintext(plaintext) == material);
  }
  if (auto info = qlm::readDeviceGrantInfoRecord(bytes)) {
    auto record = qlm::deviceGrantInfoRecord(*info);
    check(record.has_value());
    check(qlm::readDeviceGrantInfoRecord(record) == info);
  }
  return 0;
}
