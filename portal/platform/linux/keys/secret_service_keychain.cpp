#include "portal/platform/linux/keys/secret_service_keychain.hpp"

#include <libsecret/secret.h>

#include <string>

namespace qlm::linux_keys {

namespace {
// The name takes part in matching, so changing it or an attribute name would hide items already
// stored. The entry with a null name ends the attribute list.
const SecretSchema* keychainSchema() {
  static const SecretSchema schema = {"org.quellmoor.Keychain",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Errors carry no item contents; only their being there matters.
bool clearError(GError*& error) {
  if (!error) return false;
  g_error_free(error);
  error = nullptr;
  return true;
}
// A lookup answers nothing, without an error, also for an item in a locked
// collection that could not be unlocked: that item is there, only unreadable.
bool storedButLocked(const KeychainItemName& item) {
  GError* error = nullptr;
  GList* found = secret_password_search_sync(keychainSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                             item.service.c_str(), "account", item.account.c_str(), nullptr);
  const bool failed = clearError(error);
  const bool any = found != nullptr;
  g_list_free_full(found, g_object_unref);
  return failed || any;
}
}  // namespace

KeychainRead SecretServiceKeychain::copyMatching(const KeychainItemName& item, bool) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(
      keychainSchema(), nullptr, &error, "service", item.service.c_str(), "account", item.account.c_str(), nullptr);
  if (clearError(error)) {
    if (value) secret_value_unref(value);
    return {KeychainStatus::failed, std::nullopt};
  }
  if (!value) return {storedButLocked(item) ? KeychainStatus::failed : KeychainStatus::itemNotFound, std::nullopt};
  gsize length = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value, &length));
  KeychainRead read{KeychainStatus::success, std::vector<std::uint8_t>(bytes, bytes + length)};
  secret_value_unref(value);
  return read;
}

KeychainStatus SecretServiceKeychain::add(const KeychainItemName& item, std::span<const std::uint8_t> value,
                                          const KeychainAddOptions&) {
  // The explicit length keeps zero bytes inside the value; libsecret makes its own copy, so the
  // caller may wipe its buffer afterwards.
  SecretValue* secret = secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                         static_cast<gssize>(value.size()), "application/octet-stream");
  // Display text for keyring programs; lookups go by the attributes.
  const std::string label = "Quellmoor " + item.service + " " + item.account;
  GError* error = nullptr;
  const gboolean stored = secret_password_store_binary_sync(keychainSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                            secret, nullptr, &error, "service", item.service.c_str(),
                                                            "account", item.account.c_str(), nullptr);
  // Released before the result is checked, so success and failure both free it.
  secret_value_unref(secret);
  if (clearError(error) || !stored) return KeychainStatus::failed;
  return KeychainStatus::success;
}

KeychainStatus SecretServiceKeychain::remove(const KeychainItemName& item, bool) {
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(keychainSchema(), nullptr, &error, "service",
                                                      item.service.c_str(), "account", item.account.c_str(), nullptr);
  if (clearError(error)) return KeychainStatus::failed;
  // FALSE without an error means that nothing matched.
  return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

}  // namespace qlm::linux_keys
