/*
 * Checks the written form of grant tokens, lookup hashes, grant ids and labels, and keeps no
 * state. The page message parser and the record code share these predicates, so loosening one
 * changes both what the page may send and what is stored and read back.
 */
#include "portal/grant/device_grant_formats.hpp"

#include "portal/staffkey/plain_text.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

#include <algorithm>

namespace qlm {
namespace {

// U+FFFD in UTF-8.
constexpr std::string_view replacementCharacterUtf8 = "\xEF\xBF\xBD";
// Ties the bytes above to the header's code point: changing only the header stops the build.
static_assert(deviceGrantReplacementCharacter == 0xFFFD);

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The server's token prefixes: two lower-case letters and an underscore, one for each kind of token.
constexpr bool isTokenPrefixForm(std::string_view prefix) {
  return prefix.size() == 3 && prefix[0] >= 'a' && prefix[0] <= 'z' && prefix[1] >= 'a' && prefix[1] <= 'z' &&
         prefix[2] == '_';
}
static_assert(isTokenPrefixForm(deviceGrantLookupPrefix) && isTokenPrefixForm(deviceGrantSecretPrefix));
// Both prefixes have three characters and differ, so no text passes as both a lookup key and a
// secret.
static_assert(deviceGrantLookupPrefix != deviceGrantSecretPrefix);

}  // namespace

bool isGrantToken(std::string_view text, std::string_view prefix) {
  // The prefix test runs first because substr throws when its start lies beyond the text. A full
  // token has 3 + 43 = 46 characters.
  return text.starts_with(prefix) && isBase64UrlToken(text.substr(prefix.size()), deviceGrantTokenBodyLength);
}

bool isDeviceGrantLookupKey(std::string_view text) { return isGrantToken(text, deviceGrantLookupPrefix); }

bool isDeviceGrantSecret(std::string_view text) { return isGrantToken(text, deviceGrantSecretPrefix); }

bool isDeviceGrantLookupHash(std::string_view text) {
  return text.size() == deviceGrantLookupHashLength && std::all_of(text.begin(), text.end(), isLowerHex);
}

bool isDeviceGrantId(std::string_view text) {
  return !text.empty() && text.size() <= deviceGrantIdMaxLength && isBase64UrlToken(text, text.size());
}

bool isDeviceGrantLabel(std::string_view text) {
  return text.find(replacementCharacterUtf8) == std::string_view::npos &&
         isPlainTextLine(text, deviceGrantLabelMaxCharacters);
}

}  // namespace qlm
