/*
 * Converts a grant's material and its info record to JSON bytes and back. Writers check the fields
 * with the same form predicates as the readers, so a malformed value is refused before it is
 * stored. Readers go through PageMessage with a larger size limit, then check the keys and each
 * value. Either direction gives nothing on failure, and callers have to treat that as a missing
 * record.
 */
#include "portal/grant/device_grant_records.hpp"

#include "portal/core/raw_value.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/optional_member.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace qlm {
namespace {

// Well above the largest record a valid grant makes (a label fits in a
// 2048-byte message; escaping at most doubles it).
constexpr std::size_t deviceGrantRecordMaxBytes = 16384;

std::vector<std::uint8_t> bytesOf(const boost::json::object& object) {
  auto text = boost::json::serialize(object);
  return {text.begin(), text.end()};
}

// Passes a missing input on as a missing record, so callers can hand over the result of a keychain
// read without testing it first.
std::optional<PageMessage> readRecord(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return PageMessage::read(ScriptBody::ofText(std::string(bytes->begin(), bytes->end())), deviceGrantRecordMaxBytes);
}

}  // namespace

std::string_view toRawValue(DeviceGrantProtection protection) {
  switch (protection) {
    case DeviceGrantProtection::touchID: return "touchID";
    case DeviceGrantProtection::password: return "password";
  }
  // Reached only by a value that is neither enumerator.
  return "";
}

std::optional<DeviceGrantProtection> deviceGrantProtectionFromRawValue(std::string_view text) {
  return caseWithRawValue({DeviceGrantProtection::touchID, DeviceGrantProtection::password}, text);
}

std::optional<std::vector<std::uint8_t>> deviceGrantPlaintext(const DeviceGrantMaterial& material) {
  // Checked before any JSON is built: a field the reader would refuse must not end up in a sealed
  // record, where the fault would show only after the user had answered a prompt.
  if (!isDeviceGrantLookupKey(material.lookupKey) || !isDeviceGrantSecret(material.secret)) return std::nullopt;
  if (material.label && !isDeviceGrantLabel(*material.label)) return std::nullopt;
  if (material.pendingSecret && !isDeviceGrantSecret(*material.pendingSecret)) return std::nullopt;
  boost::json::object object;  // keeps insertion order: sorted by hand
  // The assignments have to stay in alphabetical order: label, lookupKey, pendingSecret, secret.
  // An absent optional field is left out rather than written as null, so a grant with neither
  // option holds just lookupKey and secret.
  if (material.label) object["label"] = *material.label;
  object["lookupKey"] = material.lookupKey;
  if (material.pendingSecret) object["pendingSecret"] = *material.pendingSecret;
  object["secret"] = material.secret;
  return bytesOf(object);
}

std::optional<DeviceGrantMaterial> readDeviceGrantPlaintext(const std::optional<std::vector<std::uint8_t>>& bytes) {
  auto record = readRecord(bytes);
  if (!record || !record->hasKeys({"lookupKey", "secret"}, {"label", "pendingSecret"})) return std::nullopt;
  auto lookupKey = record->string("lookupKey");
  auto secret = record->string("secret");
  if (!lookupKey || !isDeviceGrantLookupKey(*lookupKey) || !secret || !isDeviceGrantSecret(*secret)) {
    return std::nullopt;
  }
  auto label = optionalStringMember(*record, "label", isDeviceGrantLabel);
  // Unlike the page parser, this accepts a pending secret equal to the secret, as
  // deviceGrantPlaintext does when writing.
  auto pending = optionalStringMember(*record, "pendingSecret", isDeviceGrantSecret);
  // Empty here means present but malformed; an absent member gives a filled outer optional with
  // nothing inside.
  if (!label || !pending) return std::nullopt;
  return DeviceGrantMaterial{std::string(*lookupKey), std::string(*secret), std::move(*label), std::move(*pending)};
}

std::optional<std::vector<std::uint8_t>> deviceGrantInfoRecord(const DeviceGrantInfo& info) {
  if (!isDeviceGrantLookupHash(info.lookupHash)) return std::nullopt;
  if (info.grantId && !isDeviceGrantId(*info.grantId)) return std::nullopt;
  boost::json::object object;  // keeps insertion order: sorted by hand
  // Alphabetical order again: grantId, lookupHash, protection. A new field has to be inserted at
  // its sorted place.
  if (info.grantId) object["grantId"] = *info.grantId;
  object["lookupHash"] = info.lookupHash;
  object["protection"] = toRawValue(info.protection);
  return bytesOf(object);
}

std::optional<DeviceGrantInfo> readDeviceGrantInfoRecord(const std::optional<std::vector<std::uint8_t>>& bytes) {
  auto record = readRecord(bytes);
  if (!record || !record->hasKeys({"lookupHash", "protection"}, {"grantId"})) return std::nullopt;
  auto lookupHash = record->string("lookupHash");
  if (!lookupHash || !isDeviceGrantLookupHash(*lookupHash)) return std::nullopt;
  auto protectionText = record->string("protection");
  auto protection = protectionText ? deviceGrantProtectionFromRawValue(*protectionText) : std::nullopt;
  // A missing or unknown protection text voids the whole record instead of falling back to the
  // struct's default, since the protection decides which policy the user is prompted with.
  if (!protection) return std::nullopt;
  auto grantId = optionalStringMember(*record, "grantId", isDeviceGrantId);
  if (!grantId) return std::nullopt;
  return DeviceGrantInfo{std::string(*lookupHash), std::move(*grantId), *protection};
}

}  // namespace qlm
