#pragma once
// The keychain items of the staff device key. The uninstaller deletes the
// same services, so these names never change.
#include <string_view>

namespace qlm::StaffDeviceKeychain {

// Account: the key alias. Value: the key's opaque, device-bound reference.
inline constexpr std::string_view enclaveService = "org.quellmoor.staff-device-key.enclave";
// Account: the key alias. Value: the biometric enrolment state when the key was made.
inline constexpr std::string_view biometryService = "org.quellmoor.staff-device-key.biometry";
// Account "current". Value: the stored credential record.
inline constexpr std::string_view credentialService = "org.quellmoor.staff-device-key.credential";
inline constexpr std::string_view credentialAccount = "current";

}  // namespace qlm::StaffDeviceKeychain
