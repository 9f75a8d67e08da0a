/*
 * Deletes the stored secrets of a list of services through libsecret. One connection to the Secret
 * Service is opened for the whole call, and each service is then worked off by repeated rounds of
 * search and delete, one item a round. A round reports whether it deleted something, found nothing
 * or failed, and that result alone decides whether the service gets another round.
 */
#include "uninstaller/linux/secret_items.hpp"

#include <libsecret/secret.h>

namespace qlm {
namespace {

const SecretSchema* keychainSchema() {
  // Static because the function hands out its address, which must stay valid after the return. The
  // entry with the null name ends the attribute list.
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

enum class Step { deleted, noneLeft, failed };

// Deletes one item of the service, as the keychain deletes one at a time.
Step deleteOne(SecretService* service, const std::string& name) {
  // The table has no destroy functions, so it only borrows the key and the characters of `name`;
  // dropping it frees neither.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(name.c_str()));
  GError* error = nullptr;
  // UNLOCK asks for locked items to be unlocked, since a locked one may refuse deletion. Leaving
  // out "account" from the attributes is what makes every account match.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
  GList* items = secret_service_search_sync(service, keychainSchema(), attributes, flags, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) {
    g_error_free(error);
    return Step::failed;
  }
  if (items == nullptr) return Step::noneLeft;
  Step step = Step::deleted;
  // Only the first match goes; the next round searches afresh.
  if (!secret_item_delete_sync(SECRET_ITEM(items->data), nullptr, &error)) {
    if (error != nullptr) g_error_free(error);
    step = Step::failed;
  }
  g_list_free_full(items, g_object_unref);
  return step;
}

}  // namespace

bool removeSecretItems(const std::vector<std::string>& services) {
  if (services.empty()) return true;
  GError* error = nullptr;
  g_autoptr(SecretService) service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (service == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  bool ok = true;
  for (const auto& name : services) {
    // With three items, rounds one to three delete and the fourth finds none and stops. The bound
    // ends the loop even if items keep turning up.
    for (int attempt = 0; attempt < keychainDeletionsPerService; ++attempt) {
      Step step = deleteOne(service, name);
      if (step == Step::noneLeft) break;
      if (step == Step::failed) {
        // A failure ends this service only; the later ones still get their turn.
        ok = false;
        break;
      }
    }
  }
  return ok;
}

}  // namespace qlm
