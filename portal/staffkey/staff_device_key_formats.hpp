#pragma once
// The forms of what the staff console hands the app for its device key: key
// aliases, credential ids, the bytes the key will sign and the prompt reason.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view staffDeviceKeyHandlerName = "staffDeviceKey";
inline constexpr int staffDeviceKeyMessageVersion = 1;
inline constexpr std::size_t staffDeviceKeyMessageMaxBytes = 4096;
inline constexpr std::size_t staffDeviceKeyDataMaxBytes = 1024;  // largest signable byte string
// The base64 text of "data" may be at most this long before it is decoded.
inline constexpr std::size_t staffDeviceKeyDataTextMaxBytes = 2048;
inline constexpr std::size_t staffDeviceKeyReasonMaxCharacters = 120;
inline constexpr std::string_view staffDeviceKeyAliasPrefix = "qlm-staff-key-";
inline constexpr std::size_t staffDeviceKeyAliasHexLength = 32;
inline constexpr std::string_view staffDeviceKeySignInDomain = "QLM-STAFF-DEVICE-KEY-SIGNIN-V1";
inline constexpr std::string_view staffDeviceKeyEnrollDomain = "QLM-STAFF-DEVICE-KEY-ENROLL-V1";
// Fixed by the practice's server, which issues the credential ids.
inline constexpr std::string_view staffDeviceCredentialPrefix = "qsc_";
inline constexpr std::size_t staffDeviceCredentialBodyLength = 43;

// Exactly `length` characters from A-Z, a-z, 0-9, "_" and "-" (unpadded base64url).
bool isBase64UrlToken(std::string_view text, std::size_t length);

// "qlm-staff-key-" and 32 lower-case hexadecimal digits.
bool isStaffDeviceKeyAlias(std::string_view text);
// The server's prefix and 43 base64url characters.
bool isStaffDeviceCredentialId(std::string_view text);
// 1 to 1024 bytes beginning with one of the two signing labels and a line feed.
bool isStaffDeviceKeyMessage(std::span<const std::uint8_t> bytes);
// Words for the Touch ID prompt: see isPlainTextLine, at most 120 characters.
bool isStaffDeviceKeyReason(std::string_view text);
// The prompt continues a sentence of the system's, so the first character goes lower case.
std::string staffDeviceKeyMacReason(std::string_view reason);

}  // namespace qlm
