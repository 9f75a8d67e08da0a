#pragma once
// The two records the app keeps for a grant: the plaintext that gets sealed,
// and the info record beside it. Both are compact JSON with sorted keys;
// reading them back is as strict as reading a page message.
#include "portal/grant/device_grant_message.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// How the Secure Enclave key of a grant is guarded.
enum class DeviceGrantProtection {
  touchID,   // biometrics only, bound to the current set of fingers
  password,  // Touch ID or the account password
};

std::string_view toRawValue(DeviceGrantProtection protection);
std::optional<DeviceGrantProtection> deviceGrantProtectionFromRawValue(std::string_view text);

struct DeviceGrantInfo {
  std::string lookupHash;
  std::optional<std::string> grantId;
  DeviceGrantProtection protection = DeviceGrantProtection::touchID;

  bool operator==(const DeviceGrantInfo&) const = default;
};

// Nothing unless every field has its form; the pending secret is not compared with the secret.
std::optional<std::vector<std::uint8_t>> deviceGrantPlaintext(const DeviceGrantMaterial& material);
std::optional<DeviceGrantMaterial> readDeviceGrantPlaintext(const std::optional<std::vector<std::uint8_t>>& bytes);

std::optional<std::vector<std::uint8_t>> deviceGrantInfoRecord(const DeviceGrantInfo& info);
std::optional<DeviceGrantInfo> readDeviceGrantInfoRecord(const std::optional<std::vector<std::uint8_t>>& bytes);

}  // namespace qlm
