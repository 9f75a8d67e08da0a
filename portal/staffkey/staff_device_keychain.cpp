#include "portal/staffkey/staff_device_keychain.hpp"

#include <string>

namespace qlm::StaffDeviceKeychain {

namespace {
KeychainItemName itemName(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account)};
}
}  // namespace

Lookup lookup(KeychainItems& keychain, std::string_view service, std::string_view account) {
  const auto item = itemName(service, account);
  auto found = keychain.copyMatching(item, true);
  if (found.status == KeychainStatus::missingEntitlement) found = keychain.copyMatching(item, false);
  if (found.status == KeychainStatus::itemNotFound) return {Lookup::Found::absent, std::nullopt};
  if (found.status != KeychainStatus::success || !found.data) return {Lookup::Found::unreadable, std::nullopt};
  return {Lookup::Found::bytes, std::move(found.data)};
}

std::optional<std::vector<std::uint8_t>> read(KeychainItems& keychain, std::string_view service,
                                              std::string_view account) {
  return lookup(keychain, service, account).bytes;
}

bool remove(KeychainItems& keychain, std::string_view service, std::string_view account) {
  const auto item = itemName(service, account);
  auto status = keychain.remove(item, true);
  if (status == KeychainStatus::missingEntitlement) status = keychain.remove(item, false);
  // An absent item counts as removed; without this, write could not store a first value.
  return status == KeychainStatus::success || status == KeychainStatus::itemNotFound;
}

bool write(KeychainItems& keychain, std::span<const std::uint8_t> bytes, std::string_view service,
           std::string_view account) {
  // Nothing is added while the old item may still be there.
  if (!remove(keychain, service, account)) return false;
  const auto item = itemName(service, account);
  const auto status =
      keychain.add(item, bytes, {.accessibleWhenUnlockedThisDeviceOnly = true, .dataProtectionKeychain = true});
  if (status == KeychainStatus::success) return true;
  // The ordinary keychain knows no accessibility class of its own here: the value alone.
  if (status == KeychainStatus::missingEntitlement) return keychain.add(item, bytes, {}) == KeychainStatus::success;
  return false;
}

}  // namespace qlm::StaffDeviceKeychain
