#pragma once
// How a grant's key is guarded, how authentication errors become refusals,
// and the reply bodies of the grant's requests.
#include "portal/grant/device_grant_message.hpp"
#include "portal/grant/device_grant_records.hpp"
#include "portal/staffkey/local_authentication.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qlm {

// The grant's keychain items, all under one service. The uninstaller deletes
// the same service, so these names never change.
namespace DeviceGrantKeychain {
inline constexpr std::string_view service = "org.quellmoor.device-grant";
inline constexpr std::string_view keyAccount = "key";            // the enclave key's opaque reference
inline constexpr std::string_view publicAccount = "public";      // its public half, X9.63 uncompressed
inline constexpr std::string_view sealedAccount = "sealed";      // the sealed plaintext
inline constexpr std::string_view infoAccount = "info";          // the info record
inline constexpr std::string_view declinedAccount = "declined";  // present once the offer was declined
// The value of the "declined" item: the digit 1.
inline constexpr std::uint8_t declinedMark = 0x31;
}  // namespace DeviceGrantKeychain

// Enrolled fingers bind the key to them; without any, the account password guards it.
DeviceGrantProtection deviceGrantProtection(bool touchIDEnrolled);
AuthenticationPolicy deviceGrantPolicy(DeviceGrantProtection protection);

// As for the staff key, except that a key bound to fingers is lost for good once none are enrolled.
StaffDeviceKeyRefusal deviceGrantRefusal(LAErrorCode code, DeviceGrantProtection protection);
StaffDeviceKeyRefusal deviceGrantRefusal(const std::optional<AuthenticationError>& evaluationError,
                                         DeviceGrantProtection protection);

// {"available", "touchID"}: available when the owner policy can be evaluated or Touch ID is enrolled.
StaffDeviceKeyReplyBody deviceGrantAvailabilityAnswer(bool secureEnclave, bool canEvaluateOwnerPolicy,
                                                      bool touchIDEnrolled);
// What is stored, without opening it: empty unless key, sealed grant and a readable info record are all there.
StaffDeviceKeyReplyBody deviceGrantInfoAnswer(bool keyPresent, bool sealedPresent,
                                              const std::optional<DeviceGrantInfo>& info);
// The opened grant for the page: lookup key and secret, plus label and pending secret when present.
StaffDeviceKeyReplyBody deviceGrantMaterialAnswer(const DeviceGrantMaterial& material);
StaffDeviceKeyReplyBody deviceGrantDeclinedAnswer(bool declined);

}  // namespace qlm
