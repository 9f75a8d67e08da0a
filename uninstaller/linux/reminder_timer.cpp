#include "uninstaller/linux/reminder_timer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <gio/gio.h>

namespace qlm {
namespace {

constexpr const char* managerName = "org.freedesktop.systemd1";
constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
constexpr int deepestFolder = 8;

// The app names its units after its bundle id only when that id needs no
// escaping; any other id has no units of its own to remove.
bool plainBundleID(const std::string& id) {
  if (id.empty() || id.front() == '.') return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// One exact name in one folder. Links on the way to the folder are the
// user's own and followed; the name itself never is.
struct Item {
  std::string folder;
  std::string name;
  std::string path() const { return folder + "/" + name; }
};

enum class Gone { absent, removed, failed };

bool present(const Item& item) {
  struct stat info{};
  return ::lstat(item.path().c_str(), &info) == 0;
}

Gone removeAt(int folder, const char* name, int depth);

bool emptyFolder(int folder, int depth) {
  int listed = ::dup(folder);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (listing == nullptr) {
    if (listed >= 0) ::close(listed);
    return false;
  }
  std::vector<std::string> names;
  while (auto* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  bool ok = true;
  for (const auto& name : names) ok = removeAt(folder, name.c_str(), depth) != Gone::failed && ok;
  return ok;
}

// A link or file is unlinked itself; a folder is emptied through its open
// descriptor (opened without following), so nothing outside it is touched.
Gone removeAt(int folder, const char* name, int depth) {
  struct stat info{};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Gone::absent : Gone::failed;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT ? Gone::removed : Gone::failed;
  if (depth >= deepestFolder) return Gone::failed;
  int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return Gone::failed;
  bool emptied = emptyFolder(inner, depth + 1);
  ::close(inner);
  if (!emptied) return Gone::failed;
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? Gone::removed : Gone::failed;
}

Gone remove(const Item& item) {
  int folder = ::open(item.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT || errno == ENOTDIR ? Gone::absent : Gone::failed;
  Gone gone = removeAt(folder, item.name.c_str(), 0);
  ::close(folder);
  return gone;
}

enum class Answer { done, noManager, noSuchUnit, refused };

Answer callManager(GDBusConnection* bus, const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, managerName, managerPath, managerInterface, method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return Answer::done;
  }
  Answer answer = Answer::refused;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    answer = Answer::noManager;
  } else if (gchar* remote = g_dbus_error_get_remote_error(error)) {
    if (std::strcmp(remote, "org.freedesktop.systemd1.NoSuchUnit") == 0) answer = Answer::noSuchUnit;
    g_free(remote);
  }
  g_error_free(error);
  return answer;
}

// The user's manager, or none (no session bus, or no manager on it).
class Manager {
 public:
  Manager() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~Manager() {
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // False only when a manager is there and keeps the unit running.
  bool stop(const std::string& unit) { return call("StopUnit", g_variant_new("(ss)", unit.c_str(), "replace")); }
  // What it reads again decides nothing already stopped: its answer is not a failure of the removal.
  void reload() { call("Reload", nullptr); }
  void forgetFailure(const std::string& unit) { call("ResetFailedUnit", g_variant_new("(s)", unit.c_str())); }

 private:
  bool call(const char* method, GVariant* parameters) {
    if (bus_ == nullptr) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return true;
    }
    Answer answer = callManager(bus_, method, parameters);
    if (answer == Answer::noManager) {
      g_object_unref(bus_);
      bus_ = nullptr;
    }
    return answer != Answer::refused;
  }

  GDBusConnection* bus_;
};

}  // namespace

std::optional<TimerRemoval> removeReminderTimer(const TimerFolders& folders, const std::string& bundleID) {
  if (!plainBundleID(bundleID) || folders.units.empty()) return std::nullopt;
  const std::string timer = bundleID + "-notifications.timer";
  const std::string service = bundleID + "-notifications.service";
  std::vector<Item> items{
      {folders.units, timer}, {folders.units, service}, {folders.units + "/timers.target.wants", timer}};
  if (!folders.stamps.empty()) items.push_back({folders.stamps, "stamp-" + timer});
  if (!folders.runtime.empty()) items.push_back({folders.runtime, bundleID});
  bool any = false;
  for (const auto& item : items) any = any || present(item);
  if (!any) return std::nullopt;
  // Stopped first, so it cannot start the app while its files go.
  Manager manager;
  bool removed = manager.stop(timer);
  removed = manager.stop(service) && removed;
  for (const auto& item : items) removed = remove(item) != Gone::failed && removed;
  manager.reload();
  manager.forgetFailure(service);
  return TimerRemoval{items.front().path(), removed};
}

}  // namespace qlm
