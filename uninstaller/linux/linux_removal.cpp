#include "uninstaller/linux/linux_removal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <glib.h>

#include "uninstaller/linux/package_kit.hpp"
#include "uninstaller/linux/practice_bundle.hpp"
#include "uninstaller/linux/process_scan.hpp"
#include "uninstaller/linux/reminder_timer.hpp"
#include "uninstaller/linux/secret_items.hpp"
#include "uninstaller/linux/trash_mover.hpp"
#include "uninstaller/policy/package_owner.hpp"
#include "uninstaller/policy/trash_naming.hpp"

namespace qlm {
namespace {

// An XDG folder variable counts only when it holds an absolute path.
std::string xdgFolder(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return fallback;
  return UninstallPolicy::standardizedPath(value);
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

UserFolders UserFolders::fromEnvironment(const std::string& home) {
  UserFolders folders;
  folders.home = home;
  folders.configHome = xdgFolder("XDG_CONFIG_HOME", home + "/.config");
  folders.cacheHome = xdgFolder("XDG_CACHE_HOME", home + "/.cache");
  folders.dataHome = xdgFolder("XDG_DATA_HOME", home + "/.local/share");
  folders.runtime = xdgFolder("XDG_RUNTIME_DIR", "");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= list.size()) {
    auto colon = list.find(':', start);
    std::string item = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!item.empty() && item.front() == '/') folders.dataDirs.push_back(item);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

LinuxRemoval::LinuxRemoval(LinuxRemovalSettings settings)
    : settings_(std::move(settings)),
      registry_(
          settings_.folders.dataHome + "/applications",
          [&] {
            std::vector<std::string> all{settings_.folders.dataHome + "/applications"};
            for (const auto& dir : settings_.folders.dataDirs) all.push_back(dir + "/applications");
            return all;
          }(),
          settings_.updateDesktopDatabase, settings_.folders.configHome + "/autostart") {}

std::set<std::string> LinuxRemoval::quitOpenCopies(const std::vector<UninstallPolicy::Copy>& chosen) {
  // Only copies of the table apps are asked, in table order.
  std::vector<std::string> bundles;
  for (const auto& app : UninstallPolicy::apps) {
    for (const auto& copy : chosen) {
      if (copy.bundleID == app.bundleID) bundles.push_back(copy.path);
    }
  }
  auto kept = processesInside(bundles);
  if (kept.empty()) return {};
  for (const auto& copy : kept) ::kill(copy.pid, SIGTERM);  // the polite request; never SIGKILL
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(UninstallPolicy::quitWaitSeconds));
  auto anyRunning = [&] {
    return std::any_of(kept.begin(), kept.end(), [](const RunningCopy& copy) { return stillRunning(copy); });
  };
  while (std::chrono::steady_clock::now() < deadline && anyRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::set<std::string> open;
  for (const auto& copy : kept) {
    if (stillRunning(copy)) open.insert(copy.bundle);
  }
  return open;
}

bool LinuxRemoval::trashNameTaken(const std::string& filesPath) const {
  std::string name = UninstallPolicy::lastComponent(filesPath);
  return pathExists(filesPath) || pathExists(settings_.folders.trash() + "/info/" + name + ".trashinfo");
}

bool LinuxRemoval::removePackages(const std::vector<std::string>& packages) {
  return settings_.usePackageKit && removeWithPackageKit(packages, settings_.packageRemovalLimit);
}

TrashResult LinuxRemoval::moveToTrash(const std::string& path) {
  std::string trash = settings_.folders.trash();
  if (path.empty() || path.front() != '/' || path == "/" || !ensureTrashFolders(trash)) return TrashNotMoved{};
  // The user's own move carries no privilege: links on the way to the item
  // and to the Trash are followed, as the file manager follows them. The
  // item itself is never followed: a bundle that is a link moves as a link.
  Folder parent = Folder::following(parentOf(path));
  Folder files = Folder::following(trash + "/files");
  Folder info = Folder::following(trash + "/info");
  auto now = std::chrono::system_clock::to_time_t(settings_.now());
  std::string name = UninstallPolicy::lastComponent(path);
  std::string base = UninstallPolicy::withoutExtension(name);
  std::string extension = name.substr(base.size());
  // The name may be taken between the check and the move: try the next one.
  for (int n = 1; n < 1000; ++n) {
    std::string candidate = n == 1 ? name : base + " " + std::to_string(n) + extension;
    if (trashNameTaken(trash + "/files/" + candidate)) continue;
    TrashMoveRequest request{&parent, name, path, &files, &info, candidate, trashDeletionDate(now), std::nullopt};
    switch (moveIntoTrash(request)) {
      case TrashMove::moved: return TrashMoved{trash + "/files/" + candidate};
      case TrashMove::permissionDenied: return TrashNeedsAdministrator{};
      case TrashMove::failed:
      case TrashMove::partlyMoved:  // the whole copy is in the Trash, but the original is not gone
      case TrashMove::replaced: return TrashNotMoved{};
      case TrashMove::nameTaken: break;
    }
  }
  return TrashNotMoved{};
}

namespace {

std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// The helper reaches paths without links: the bundle's folder with its links
// resolved, the bundle itself as it is.
std::optional<std::string> reachableWithoutLinks(const std::string& path) {
  auto parent = resolved(parentOf(path));
  if (!parent) return std::nullopt;
  return (*parent == "/" ? "" : *parent) + "/" + UninstallPolicy::lastComponent(path);
}

bool spawnAndWait(std::vector<std::string> arguments) {
  std::vector<gchar*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  gboolean started = g_spawn_sync(nullptr, argv.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return started;
}

}  // namespace

namespace {

// The command's standard output when it ran and exited 0.
std::optional<std::string> outputOf(std::vector<std::string> arguments) {
  std::vector<gchar*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  gboolean started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                                  nullptr, &status, &error);
  if (error != nullptr) g_error_free(error);
  std::optional<std::string> result;
  if (started && g_spawn_check_wait_status(status, nullptr)) result = out != nullptr ? out : "";
  g_free(out);
  return result;
}

}  // namespace

std::optional<std::vector<std::string>> LinuxRemoval::owningPackages(const std::string& path) {
  if (settings_.dpkgQuery.empty()) return std::nullopt;
  // dpkg knows the path it installed; a copy reached through a link is
  // asked for by its real path too.
  std::vector<std::string> asked{path};
  if (auto real = resolved(path); real && *real != path) asked.push_back(*real);
  for (const auto& one : asked) {
    std::vector<std::string> arguments = settings_.dpkgQuery;
    arguments.insert(arguments.end(), {"-S", "--", one});
    // Exit status 1: no package owns it.
    auto output = outputOf(std::move(arguments));
    if (!output) continue;
    if (auto owners = UninstallPolicy::dpkgOwner(*output, one)) return owners;
  }
  return std::nullopt;
}

std::map<std::string, std::string> LinuxRemoval::moveToTrashAsAdministrator(const std::vector<std::string>& paths) {
  if (paths.empty() || settings_.adminCommand.empty()) return {};
  std::string trash = settings_.folders.trash();
  uid_t user = ::getuid();
  auto home = resolvedHomeOf(user);
  auto trashReached = ensureTrashFolders(trash) ? resolved(trash) : std::nullopt;
  // What the helper would refuse is refused here, before any prompt.
  if (!home || !trashReached || !checkUserTrash(*trashReached, *home, user)) return {};
  std::vector<std::string> originals, sources;
  for (const auto& path : paths) {
    auto source = reachableWithoutLinks(path);
    if (!source || !std::holds_alternative<CheckedBundle>(checkPracticeBundle(*source, *home, user, settings_.rules))) {
      continue;
    }
    originals.push_back(path);
    sources.push_back(*source);
  }
  if (sources.empty()) return {};
  auto pairs = UninstallPolicy::trashDestinations(sources, *trashReached + "/files",
                                                  [this](const std::string& p) { return trashNameTaken(p); });
  // pkexec shows polkit's own message for our action; the count-specific
  // prompt text has no place in that dialog. The deletion date is the
  // user's local time: pkexec clears TZ, so the helper cannot know it.
  std::vector<std::string> arguments = settings_.adminCommand;
  arguments.push_back(std::to_string(user));
  arguments.push_back(trashDeletionDate(std::chrono::system_clock::to_time_t(settings_.now())));
  for (const auto& [source, destination] : pairs) {
    arguments.push_back(source);
    arguments.push_back(destination);
  }
  if (!spawnAndWait(std::move(arguments))) return {};
  // The file system, not the helper's exit status, says what moved.
  std::map<std::string, std::string> moved;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [source, destination] = pairs[i];
    if (!pathExists(source) && pathExists(destination)) moved[originals[i]] = destination;
  }
  return moved;
}

void LinuxRemoval::forget(const std::string& path) { registry_.forget(path); }

int LinuxRemoval::takeDockTiles(const std::set<std::string>& removed) { return registry_.takeFavourites(removed); }

bool LinuxRemoval::removeKeychainRecords(const std::vector<std::string>& services) {
  return removeSecretItems(services);
}

namespace {

// Appends to the regular file of ours at `path`, created 0600 when missing.
// A link at the name is never followed, and a file someone else planted is
// never written: 0, or the errno that stopped it.
int appendToOwnFile(const std::string& path, std::string_view bytes) {
  // O_NONBLOCK: a FIFO at the name must not hang the run.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat info{};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (info.st_uid != ::geteuid()) {
    error = EPERM;
  }
  while (error == 0 && !bytes.empty()) {
    auto wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = wrote < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

bool LinuxRemoval::writeLog(std::string_view action, const std::string& path) {
  const auto& home = settings_.folders.home;
  std::string line = UninstallPolicy::logLine(settings_.now(), action, path, home) + "\n";
  std::string file = logURL(home);
  g_mkdir_with_parents(parentOf(file).c_str(), 0755);
  int error = appendToOwnFile(file, line);
  if (error == 0) return true;
  // Said once: every later line would fail the same way.
  if (!logFailureShown_.exchange(true)) std::fprintf(stderr, "[qlm] uninstaller log not written (errno %d)\n", error);
  return false;
}

bool LinuxRemoval::itemExists(const std::string& path) { return pathExists(path); }

std::vector<std::string> LinuxRemoval::platformDataPaths(const std::string& bundleID) {
  const auto& f = settings_.folders;
  return {f.configHome + "/" + bundleID, f.cacheHome + "/" + bundleID, f.dataHome + "/" + bundleID};
}

// The portal app keeps its preferences in its config folder, which is among
// the data items: nothing more to remove here.
void LinuxRemoval::removePreferencesDomain(const std::string&) {}

std::optional<TimerRemoval> LinuxRemoval::removeReminderTimer(const std::string& bundleID) {
  const auto& f = settings_.folders;
  return qlm::removeReminderTimer({f.configHome + "/systemd/user", f.dataHome + "/systemd/timers", f.runtime},
                                  bundleID);
}

}  // namespace qlm
