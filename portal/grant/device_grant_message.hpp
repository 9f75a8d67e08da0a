#pragma once
// The requests the client portal sends on the "deviceGrant" channel and their
// strict parser. Anything doubtful refuses the whole message.
#include "portal/core/page_message.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qlm {

enum class DeviceGrantMethod { isAvailable, info, read, write, clear, offerDeclined, declineOffer };

inline constexpr std::array<DeviceGrantMethod, 7> allDeviceGrantMethods{
    DeviceGrantMethod::isAvailable, DeviceGrantMethod::info,  DeviceGrantMethod::read,
    DeviceGrantMethod::write,       DeviceGrantMethod::clear, DeviceGrantMethod::offerDeclined,
    DeviceGrantMethod::declineOffer};

std::string_view toRawValue(DeviceGrantMethod method);
// Exact, case-sensitive match of a raw value.
std::optional<DeviceGrantMethod> deviceGrantMethodFromRawValue(std::string_view text);

// The grant itself; only the pending secret may change after it was made.
struct DeviceGrantMaterial {
  std::string lookupKey;
  std::string secret;
  std::optional<std::string> label;
  std::optional<std::string> pendingSecret;

  bool operator==(const DeviceGrantMaterial&) const = default;
};

struct DeviceGrantRequest {
  struct Write {
    DeviceGrantMaterial material;
    std::string lookupHash;
    std::optional<std::string> grantId;
    bool operator==(const Write&) const = default;
  };

  // Every method but write carries nothing.
  std::variant<DeviceGrantMethod, Write> value;

  DeviceGrantMethod method() const;
  bool operator==(const DeviceGrantRequest&) const = default;
};

std::optional<DeviceGrantRequest> parseDeviceGrantMessage(const ScriptBody& body);

}  // namespace qlm
