#include "uninstaller/linux/desktop_entries.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gio/gio.h>

#include "uninstaller/linux/property_list_file.hpp"
#include "uninstaller/policy/trash_naming.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm {
namespace {

constexpr std::size_t desktopFileMaxBytes = 1u << 20;

// The slash check keeps a longer sibling name out: for "/opt/A.app" (10 characters),
// "/opt/A.app/run" has "/" at index 10 and matches, while "/opt/A.app2/run" has "2" there. The
// bundle path itself does not count as inside.
bool inside(const std::string& path, const std::string& bundle) {
  return path.size() > bundle.size() && path.compare(0, bundle.size(), bundle) == 0 && path[bundle.size()] == '/';
}

std::optional<std::string> keyValue(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string text = value;
  g_free(value);
  return text;
}

// Splits by shell quoting rules, so "/opt/My App/run" in quotes stays one program despite its
// space. An empty or badly quoted command gives none.
std::optional<std::string> firstArgument(const std::string& command) {
  gint count = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(command.c_str(), &count, &argv, nullptr)) return std::nullopt;
  std::optional<std::string> first;
  if (count > 0) first = argv[0];
  g_strfreev(argv);
  // In an Exec line "%%" stands for one "%" (the rest of "%" forms are field codes).
  if (first) {
    // Searching on from at + 1 steps over the "%" just kept, so "%%%%" becomes "%%" and not "%".
    for (auto at = first->find("%%"); at != std::string::npos; at = first->find("%%", at + 1)) first->erase(at, 1);
  }
  return first;
}

// The settings of GNOME Shell, none where that schema is not installed.
GSettings* shellSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  // Looked up first because GSettings aborts the program when asked for a schema that is not
  // installed; a missing key would do the same, hence the check below.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.shell", TRUE);
  if (schema == nullptr) return nullptr;
  bool hasKey = g_settings_schema_has_key(schema, "favorite-apps");
  GSettings* settings = hasKey ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
  g_settings_schema_unref(schema);
  return settings;
}

}  // namespace

std::vector<std::string> desktopFilePrograms(const std::string& desktopFile) {
  std::vector<std::string> programs;
  GKeyFile* file = g_key_file_new();
  // Read as a bounded regular file: a FIFO or device named *.desktop must not hang the run.
  auto bytes = readRegularFile(desktopFile, desktopFileMaxBytes, true);
  if (bytes && g_key_file_load_from_data(file, bytes->data(), bytes->size(), G_KEY_FILE_NONE, nullptr)) {
    if (auto exec = keyValue(file, G_KEY_FILE_DESKTOP_KEY_EXEC)) {
      if (auto program = firstArgument(*exec)) programs.push_back(*program);
    }
    if (auto tryExec = keyValue(file, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC)) programs.push_back(*tryExec);
  }
  g_key_file_free(file);
  std::erase_if(programs, [](const std::string& p) { return p.empty() || p.front() != '/'; });
  for (auto& program : programs) program = UninstallPolicy::standardizedPath(program);
  return programs;
}

// Exec's program is tried against every bundle before TryExec's.
std::optional<std::string> bundleOfDesktopFile(const std::string& desktopFile, const std::set<std::string>& bundles) {
  for (const auto& program : desktopFilePrograms(desktopFile)) {
    for (const auto& bundle : bundles) {
      if (inside(program, bundle)) return bundle;
    }
  }
  return std::nullopt;
}

DesktopRegistry::DesktopRegistry(std::string userApplications, std::vector<std::string> allApplications,
                                 std::string updateTool, std::string autostart)
    : userApplications_(std::move(userApplications)),
      allApplications_(std::move(allApplications)),
      updateTool_(std::move(updateTool)),
      autostart_(std::move(autostart)) {}

// Only the user's own folders are changed; entries in the other application folders stay. A
// missing folder is skipped without a report.
void DesktopRegistry::forget(const std::string& bundle) {
  namespace fs = std::filesystem;
  std::error_code error;
  bool removed = false;
  fs::path root(userApplications_);
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto& entry = *it;
    if (entry.path().extension() != ".desktop" || !entry.is_regular_file(error)) continue;
    if (!bundleOfDesktopFile(entry.path().string(), {bundle})) continue;
    // The desktop file id: its path below the folder with "/" as "-".
    std::string id = fs::relative(entry.path(), root, error).string();
    // For example, "tools/run.desktop" becomes "tools-run.desktop", the form in which favourites
    // name it.
    std::replace(id.begin(), id.end(), '/', '-');
    if (fs::remove(entry.path(), error)) {
      // Noted only after the file is really gone; a file that stays can still be read by
      // bundleOfFavourite().
      forgotten_[id] = bundle;
      removed = true;
    }
  }
  // An entry that would start the removed copy at the next log-in goes too;
  // the autostart folder is flat and no desktop database lists it.
  if (!autostart_.empty()) {
    for (auto it = fs::directory_iterator(autostart_, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      const auto& entry = *it;
      if (entry.path().extension() != ".desktop" || !entry.is_regular_file(error)) continue;
      if (bundleOfDesktopFile(entry.path().string(), {bundle})) fs::remove(entry.path(), error);
    }
    error.clear();
  }
  if (removed && !updateTool_.empty() && ::access(updateTool_.c_str(), X_OK) == 0) {
    const gchar* argv[] = {updateTool_.c_str(), userApplications_.c_str(), nullptr};
    // Started without a shell, so a folder name with spaces stays one argument. It waits for the
    // tool but ignores the result, as the files are already deleted.
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
  }
}

std::optional<std::string> DesktopRegistry::bundleOfFavourite(const std::string& id,
                                                              const std::set<std::string>& removed) {
  if (auto known = forgotten_.find(id); known != forgotten_.end()) {
    // A noted bundle outside the removed set does not settle the matter; the search goes on in the
    // folders.
    if (removed.count(known->second) > 0) return known->second;
  }
  for (const auto& folder : allApplications_) {
    std::string file = folder + "/" + id;
    if (::access(file.c_str(), R_OK) != 0) continue;
    // The first readable file decides, even when it points into no removed bundle, because it
    // hides files with the same id in later folders.
    return bundleOfDesktopFile(file, removed);
  }
  return std::nullopt;
}

// Returns how many favourites went; 0 also when GNOME Shell's settings are not there.
int DesktopRegistry::takeFavourites(const std::set<std::string>& removed) {
  if (removed.empty()) return 0;
  g_autoptr(GSettings) settings = shellSettings();
  if (settings == nullptr) return 0;
  gchar** favourites = g_settings_get_strv(settings, "favorite-apps");
  std::vector<std::string> ids;
  for (gchar** item = favourites; item != nullptr && *item != nullptr; ++item) ids.emplace_back(*item);
  g_strfreev(favourites);
  // Tiles as file URLs of the bundles they start, so the dock rule decides.
  std::vector<std::optional<std::string>> tiles;
  for (const auto& id : ids) {
    auto bundle = bundleOfFavourite(id, removed);
    // A favourite without a match still gets an empty tile, so tile indexes and positions in ids
    // stay equal.
    tiles.push_back(bundle ? std::optional(UninstallPolicy::fileURL(*bundle)) : std::nullopt);
  }
  auto indexes = UninstallPolicy::dockTilesToRemove(tiles, removed);
  if (!indexes.empty()) {
    // Each erase shifts the later ids down by one, so this relies on the indexes running from
    // highest to lowest: 3 then 1 works, 1 then 3 would hit the wrong id.
    for (auto index : indexes) ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(index));
    std::vector<const gchar*> kept;
    // These pointers borrow from ids, so ids must not change until the setting is written.
    for (const auto& id : ids) kept.push_back(id.c_str());
    kept.push_back(nullptr);
    g_settings_set_strv(settings, "favorite-apps", kept.data());
    // Writes are queued; this waits for them, so they are not lost if the program ends soon after.
    g_settings_sync();
  }
  return static_cast<int>(indexes.size());
}

}  // namespace qlm
