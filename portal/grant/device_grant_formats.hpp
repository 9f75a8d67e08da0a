#pragma once
// The forms of what the client portal hands the app for its stay-signed-in
// grant: the server's tokens, the lookup hash, the grant id and the label.
#include <cstddef>
#include <string_view>

namespace qlm {

inline constexpr std::string_view deviceGrantHandlerName = "deviceGrant";
inline constexpr int deviceGrantMessageVersion = 1;
inline constexpr std::size_t deviceGrantMessageMaxBytes = 2048;
inline constexpr std::size_t deviceGrantLabelMaxCharacters = 64;
// Fixed by the practice's server, which issues the tokens.
inline constexpr std::string_view deviceGrantLookupPrefix = "ql_";
inline constexpr std::string_view deviceGrantSecretPrefix = "qs_";
inline constexpr std::size_t deviceGrantTokenBodyLength = 43;
inline constexpr std::size_t deviceGrantLookupHashLength = 64;
inline constexpr std::size_t deviceGrantIdMaxLength = 64;
inline constexpr std::string_view deviceGrantMacReason = "sign in to your Quellmoor Client Portal";
inline constexpr char32_t deviceGrantReplacementCharacter = U'\uFFFD';

// `prefix` and 43 characters from A-Z, a-z, 0-9, "_" and "-".
bool isGrantToken(std::string_view text, std::string_view prefix);
bool isDeviceGrantLookupKey(std::string_view text);
bool isDeviceGrantSecret(std::string_view text);
// 64 lower-case hexadecimal digits.
bool isDeviceGrantLookupHash(std::string_view text);
// 1 to 64 characters from A-Z, a-z, 0-9, "_" and "-".
bool isDeviceGrantId(std::string_view text);
// Plain words of at most 64 characters, and no U+FFFD: a label that shows
// one was mangled on its way and is not worth keeping.
bool isDeviceGrantLabel(std::string_view text);

}  // namespace qlm
