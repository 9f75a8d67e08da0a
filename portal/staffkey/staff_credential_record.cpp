/*
 * Converts a credential id and a key alias to the JSON bytes kept in the keychain, and back. Both
 * directions apply the same two form checks, so the writer cannot store a pair that the reader
 * would refuse for its form. A refusal is an empty optional either way.
 */
#include "portal/staffkey/staff_credential_record.hpp"

#include "portal/core/page_message.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace qlm {
namespace {

// A good record is under a hundred bytes; anything far larger is not one.
constexpr std::size_t staffDeviceCredentialRecordMaxBytes = 1024;

}  // namespace

std::optional<std::vector<std::uint8_t>> staffDeviceCredentialRecord(std::string_view credentialId,
                                                                     std::string_view keyAlias) {
  if (!isStaffDeviceCredentialId(credentialId) || !isStaffDeviceKeyAlias(keyAlias)) return std::nullopt;
  boost::json::object object;  // keeps insertion order: sorted by hand
  object["credentialId"] = credentialId;
  object["keyAlias"] = keyAlias;
  auto text = boost::json::serialize(object);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<StaffDeviceCredential> readStaffDeviceCredentialRecord(
    const std::optional<std::vector<std::uint8_t>>& bytes) {
  // An absent entry ends the same way as a malformed one, so callers cannot tell the two apart.
  if (!bytes) return std::nullopt;
  auto record = PageMessage::read(ScriptBody::ofText(std::string(bytes->begin(), bytes->end())),
                                  staffDeviceCredentialRecordMaxBytes);
  if (!record || !record->hasKeys({"credentialId", "keyAlias"})) return std::nullopt;
  auto id = record->string("credentialId");
  auto alias = record->string("keyAlias");
  // Each optional is tested before it is dereferenced; keep that order when adding a field.
  if (!id || !isStaffDeviceCredentialId(*id) || !alias || !isStaffDeviceKeyAlias(*alias)) return std::nullopt;
  return StaffDeviceCredential{std::string(*id), std::string(*alias)};
}

}  // namespace qlm
