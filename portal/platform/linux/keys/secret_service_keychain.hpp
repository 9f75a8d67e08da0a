#pragma once
// Keychain items in the desktop's Secret Service (libsecret): schema
// "org.quellmoor.Keychain" with the string attributes "service" and
// "account", in the default collection. The uninstaller deletes by the same
// schema. There is no second keychain here: every call answers at once.
#include "portal/platform/keychain_items.hpp"

namespace qlm::linux_keys {

class SecretServiceKeychain : public KeychainItems {
 public:
  KeychainRead copyMatching(const KeychainItemName& item, bool dataProtectionKeychain) override;
  // The Secret Service replaces an item of the same attributes; callers remove first anyway.
  KeychainStatus add(const KeychainItemName& item, std::span<const std::uint8_t> value,
                     const KeychainAddOptions& options) override;
  KeychainStatus remove(const KeychainItemName& item, bool dataProtectionKeychain) override;
};

}  // namespace qlm::linux_keys
