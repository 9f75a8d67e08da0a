#pragma once
// The requests the staff console sends on the "staffDeviceKey" channel and
// their strict parser. Anything doubtful refuses the whole message.
#include "portal/core/page_message.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlm {

enum class StaffDeviceKeyMethod {
  isAvailable,
  createKey,
  sign,
  deleteKey,
  storedCredential,
  storeCredential,
  clearCredential
};

inline constexpr std::array<StaffDeviceKeyMethod, 7> allStaffDeviceKeyMethods{
    StaffDeviceKeyMethod::isAvailable,    StaffDeviceKeyMethod::createKey,        StaffDeviceKeyMethod::sign,
    StaffDeviceKeyMethod::deleteKey,      StaffDeviceKeyMethod::storedCredential, StaffDeviceKeyMethod::storeCredential,
    StaffDeviceKeyMethod::clearCredential};

std::string_view toRawValue(StaffDeviceKeyMethod method);
// Exact, case-sensitive match of a raw value.
std::optional<StaffDeviceKeyMethod> staffDeviceKeyMethodFromRawValue(std::string_view text);

// What a sign request carries once checked: the decoded bytes, the reason untrimmed.
struct StaffDeviceKeySignArguments {
  std::string keyAlias;
  std::vector<std::uint8_t> bytes;
  std::string reason;

  bool operator==(const StaffDeviceKeySignArguments&) const = default;
};

struct StaffDeviceKeyRequest {
  struct IsAvailable {
    bool operator==(const IsAvailable&) const = default;
  };
  struct CreateKey {
    bool operator==(const CreateKey&) const = default;
  };
  using Sign = StaffDeviceKeySignArguments;
  struct DeleteKey {
    std::string keyAlias;
    bool operator==(const DeleteKey&) const = default;
  };
  struct StoredCredential {
    bool operator==(const StoredCredential&) const = default;
  };
  struct StoreCredential {
    std::string credentialId;
    std::string keyAlias;
    bool operator==(const StoreCredential&) const = default;
  };
  struct ClearCredential {
    bool operator==(const ClearCredential&) const = default;
  };

  // Alternatives in the order of StaffDeviceKeyMethod.
  std::variant<IsAvailable, CreateKey, Sign, DeleteKey, StoredCredential, StoreCredential, ClearCredential> value;

  StaffDeviceKeyMethod method() const;
  bool operator==(const StaffDeviceKeyRequest&) const = default;
};

// The rule for a sign request's three strings: alias form, reason form, "data"
// at most 2048 bytes of strict base64 that decodes to signable bytes.
std::optional<StaffDeviceKeySignArguments> staffDeviceKeySignArguments(std::string_view keyAlias, std::string_view data,
                                                                       std::string_view reason);

std::optional<StaffDeviceKeyRequest> parseStaffDeviceKeyMessage(const ScriptBody& body);

}  // namespace qlm
