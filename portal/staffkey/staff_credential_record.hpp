#pragma once
// The credential id the site gave for a key, as kept in the keychain:
// {"credentialId":…,"keyAlias":…} with sorted keys and no white space.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

struct StaffDeviceCredential {
  std::string credentialId;
  std::string keyAlias;

  bool operator==(const StaffDeviceCredential&) const = default;
};

// Nothing unless both fields have their forms.
std::optional<std::vector<std::uint8_t>> staffDeviceCredentialRecord(std::string_view credentialId,
                                                                     std::string_view keyAlias);
// Stored bytes are read as strictly as a page message: exactly the two string
// members, each of its form.
std::optional<StaffDeviceCredential> readStaffDeviceCredentialRecord(
    const std::optional<std::vector<std::uint8_t>>& bytes);

}  // namespace qlm
