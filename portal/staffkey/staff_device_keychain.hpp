#pragma once
// The keychain layer of the staff key, the device grant and forgetting this
// computer: one generic password per service and account, asked of the
// protected keychain first and of the ordinary one when that is not open to us.
#include "portal/platform/keychain_items.hpp"
#include "portal/staffkey/staff_device_keychain_names.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qlm::StaffDeviceKeychain {

// What one read found: the item's bytes, no such item, or a keychain that did
// not answer (locked, gone, failing). Only `absent` says the item is not there.
struct Lookup {
  enum class Found { bytes, absent, unreadable };
  Found found = Found::unreadable;
  std::optional<std::vector<std::uint8_t>> bytes;  // present only with `bytes`
  bool unreadable() const { return found == Found::unreadable; }
};
Lookup lookup(KeychainItems& keychain, std::string_view service, std::string_view account);
// The item's bytes, or nothing (absent or unreadable).
std::optional<std::vector<std::uint8_t>> read(KeychainItems& keychain, std::string_view service,
                                              std::string_view account);
// Replaces the item: removes it, then adds the bytes. False when either step fails.
bool write(KeychainItems& keychain, std::span<const std::uint8_t> bytes, std::string_view service,
           std::string_view account);
// True when the item is gone afterwards (also when it never was there).
bool remove(KeychainItems& keychain, std::string_view service, std::string_view account);

}  // namespace qlm::StaffDeviceKeychain
