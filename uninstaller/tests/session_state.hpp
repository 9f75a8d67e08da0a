/*
 * Lets a test plant and count secrets in the default keyring and read the shell's favourites back,
 * so it can compare the session before and after a removal. Storing and counting share one schema,
 * so a count sees what a store wrote. Keyring errors come back as false or zero, while the
 * favourites need the shell's settings schema installed first, because g_settings_new aborts
 * without it.
 */
#pragma once
// What the tests check the uninstaller removes from the session: keychain
// items stored as the portal app stores them, and GNOME Shell's favourites.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <string>
#include <vector>

namespace qlm::test {

// The static keeps the returned pointer valid for the whole process; the null name ends the
// attribute list.
inline const SecretSchema* keychainItemSchema() {
  static const SecretSchema value = {"org.quellmoor.Keychain",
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
  return &value;
}

// Storing the same service and account twice replaces the item, so it still counts once.
inline bool storeItem(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  bool ok = secret_password_store_sync(keychainItemSchema(), SECRET_COLLECTION_DEFAULT, "test item", "secret", nullptr,
                                       &error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  return ok;
}

// Matches by service alone, across accounts. A failed search leaves a null list, which counts as
// 0.
inline int countItems(const std::string& service) {
  GError* error = nullptr;
  GList* items = secret_password_search_sync(keychainItemSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                             service.c_str(), nullptr);
  if (error != nullptr) g_error_free(error);
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

inline std::vector<std::string> favourites() {
  GSettings* settings = g_settings_new("org.gnome.shell");
  gchar** values = g_settings_get_strv(settings, "favorite-apps");
  std::vector<std::string> ids;
  for (gchar** v = values; *v != nullptr; ++v) ids.emplace_back(*v);
  g_strfreev(values);
  g_object_unref(settings);
  return ids;
}

}  // namespace qlm::test
