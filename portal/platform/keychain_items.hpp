#pragma once
// Generic-password items of the keychain: one value per service and account,
// never synchronized, kept on this device only. Called from the key handlers'
// work queues (any thread); an implementation is safe to call from several.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qlm {

enum class KeychainStatus {
  success,
  itemNotFound,
  // The keychain asked for is not open to this program: the caller retries without it.
  missingEntitlement,
  failed,
};

struct KeychainItemName {
  std::string service;
  std::string account;
};

struct KeychainRead {
  KeychainStatus status = KeychainStatus::failed;
  std::optional<std::vector<std::uint8_t>> data;  // present only with success
};

// What an added item asks of the keychain beyond its value.
struct KeychainAddOptions {
  bool accessibleWhenUnlockedThisDeviceOnly = false;
  bool dataProtectionKeychain = false;
};

class KeychainItems {
 public:
  virtual ~KeychainItems() = default;
  // One item's value. `dataProtectionKeychain` asks for the device's protected keychain.
  virtual KeychainRead copyMatching(const KeychainItemName& item, bool dataProtectionKeychain) = 0;
  // Adds a new item; an existing one of the same name makes it fail.
  virtual KeychainStatus add(const KeychainItemName& item, std::span<const std::uint8_t> value,
                             const KeychainAddOptions& options) = 0;
  virtual KeychainStatus remove(const KeychainItemName& item, bool dataProtectionKeychain) = 0;
};

}  // namespace qlm
