/*
 * Checks the forms of aliases, credential ids, signable bytes and prompt reasons by prefix, exact
 * length and character set. The message parser and the credential record both rely on these
 * predicates, so a changed form affects incoming requests and stored records alike.
 */
#include "portal/staffkey/staff_device_key_formats.hpp"

#include "portal/staffkey/plain_text.hpp"

#include <algorithm>

namespace qlm {
namespace {

// Explicit ranges keep the test independent of the locale, and "=" padding fails it.
bool isTokenCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The server's credential ids begin with three lower-case letters and an underscore.
constexpr bool isCredentialPrefixForm(std::string_view prefix) {
  // The length test comes first, so that prefix[3] is in range.
  if (prefix.size() != 4 || prefix[3] != '_') return false;
  for (char c : prefix.substr(0, 3)) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}
// A prefix of another form stops the build.
static_assert(isCredentialPrefixForm(staffDeviceCredentialPrefix));

bool beginsWithLabel(std::span<const std::uint8_t> bytes, std::string_view label) {
  // The extra byte is the line feed, and it keeps the index below in range. Both labels have 30
  // characters, so at least 31 bytes are needed and the byte at index 30 must be 0x0A.
  if (bytes.size() < label.size() + 1) return false;
  return std::equal(label.begin(), label.end(), bytes.begin(),
                    [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; }) &&
         bytes[label.size()] == 0x0A;
}

}  // namespace

bool isBase64UrlToken(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isStaffDeviceKeyAlias(std::string_view text) {
  if (!text.starts_with(staffDeviceKeyAliasPrefix)) return false;
  auto hex = text.substr(staffDeviceKeyAliasPrefix.size());
  return hex.size() == staffDeviceKeyAliasHexLength && std::all_of(hex.begin(), hex.end(), isLowerHex);
}

bool isStaffDeviceCredentialId(std::string_view text) {
  if (!text.starts_with(staffDeviceCredentialPrefix)) return false;
  // With the 4-character prefix and a 43-character body, a whole id is 47 characters long.
  return isBase64UrlToken(text.substr(staffDeviceCredentialPrefix.size()), staffDeviceCredentialBodyLength);
}

bool isStaffDeviceKeyMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > staffDeviceKeyDataMaxBytes) return false;
  return beginsWithLabel(bytes, staffDeviceKeySignInDomain) || beginsWithLabel(bytes, staffDeviceKeyEnrollDomain);
}

bool isStaffDeviceKeyReason(std::string_view text) { return isPlainTextLine(text, staffDeviceKeyReasonMaxCharacters); }

std::string staffDeviceKeyMacReason(std::string_view reason) { return lowercasedFirstCharacter(reason); }

}  // namespace qlm
