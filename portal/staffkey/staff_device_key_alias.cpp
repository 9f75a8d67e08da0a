/*
 * Draws 16 random bytes, sets the UUID marker bits and appends them to the alias prefix as 32
 * digits, high half of each byte first.
 */
#include "portal/staffkey/staff_device_key_alias.hpp"

#include "portal/staffkey/staff_device_key_formats.hpp"

#include <array>

namespace qlm {

std::optional<std::string> newStaffDeviceKeyAlias(const RandomSource& random) {
  std::array<std::uint8_t, 16> uuid{};
  if (!random || !random(uuid)) return std::nullopt;
  // For example, 0xAB becomes 0x4B, written as "4b".
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  // Only the top two bits are fixed, so 0xFF becomes 0xBF.
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr std::string_view hex = "0123456789abcdef";
  std::string alias(staffDeviceKeyAliasPrefix);
  for (auto byte : uuid) {
    alias += hex[byte >> 4];
    alias += hex[byte & 0x0F];
  }
  return alias;
}

std::optional<std::string> newStaffDeviceKeyAlias() { return newStaffDeviceKeyAlias(systemRandomSource()); }

}  // namespace qlm
