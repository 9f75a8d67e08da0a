/*
 * Decides whether a bundle may be moved by an administrator and whether a trash folder may receive
 * it. The text of a path is checked first; after that, folders are opened one through another and
 * questions go to the open descriptors, not to the path again. The Folder objects are handed back
 * in the result, so the caller can act on the very folders that were checked. Bundle identifiers
 * are read through the same descriptors and matched with the rules, or with the built-in app table
 * when there are none. Any failed step refuses the whole request.
 */
#include "uninstaller/linux/practice_bundle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "uninstaller/linux/property_list_file.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm {
namespace {

namespace policy = UninstallPolicy;

// "/a/b" gives "/a" and "/a" gives "/". The path must contain a slash; the caller has already
// refused paths that do not start with one.
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and dirFd
// stays open for the caller. Both share one read position: a second listing through the same dirFd
// would start where the first ended. Sorting makes the result independent of the order on disk. A
// folder that cannot be read gives an empty list.
std::vector<std::string> sortedEntries(int dirFd) {
  std::vector<std::string> names;
  int copy = ::dup(dirFd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  while (auto* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The dictionary in dirFd/name, a regular file reached without a link.
std::optional<PropertyDict> propertyListAt(int dirFd, const char* name) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could turn
  // it down.
  int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::size_t>(info.st_size) <= propertyListMaxBytes;
  char buffer[65536];
  while (ok) {
    auto got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The size from fstat is only a first check; the file can grow while it is read, so the bytes
    // received are counted too.
    ok = bytes.size() <= propertyListMaxBytes;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  auto value = parsePropertyList(bytes);
  if (!value || value->dict() == nullptr) return std::nullopt;
  return *value->dict();
}

std::optional<std::string> identifierIn(int dirFd, const char* name) {
  auto info = propertyListAt(dirFd, name);
  return info ? stringValue(*info, "CFBundleIdentifier") : std::nullopt;
}

bool isPracticeIdentifier(const std::string& bundleID, const std::string& name,
                          const std::optional<DiscoveryRules>& rules) {
  if (!rules) return policy::app(bundleID).has_value();
  // No signing team and no web-app text here: only the rules' own apps count.
  return policy::classify(
             bundleID, policy::withoutExtension(name), *rules, [] { return std::nullopt; },
             [] { return std::string(); })
      .has_value();
}

// The mask 022 covers writing by group and others: mode 0755 passes, 0775 leaves 020 and fails. A
// folder that did not open fails as well, so callers need no check of their own.
bool ownedByUserAlone(const Folder& folder, uid_t user) {
  struct stat info {};
  return folder.isOpen() && ::fstat(folder.fd(), &info) == 0 && info.st_uid == user && (info.st_mode & 022) == 0;
}

}  // namespace

// Contents/Info.plist comes first; if it yields no identifier, the .app folders in Wrapper are
// tried in name order. There the first Info.plist that reads as a dictionary decides, even when it
// holds no identifier.
std::optional<std::string> bundleIdentifierAt(int bundleFd) {
  Folder contents(bundleFd, "Contents");
  if (contents.isOpen()) {
    if (auto id = identifierIn(contents.fd(), "Info.plist")) return id;
  }
  Folder wrapper(bundleFd, "Wrapper");
  if (!wrapper.isOpen()) return std::nullopt;
  for (const auto& entry : sortedEntries(wrapper.fd())) {
    if (!entry.ends_with(".app")) continue;
    Folder wrapped(wrapper.fd(), entry);
    if (!wrapped.isOpen()) continue;
    if (auto info = propertyListAt(wrapped.fd(), "Info.plist")) return stringValue(*info, "CFBundleIdentifier");
  }
  return std::nullopt;
}

std::variant<CheckedBundle, BundleRefusal> checkPracticeBundle(const std::string& path, const std::string& home,
                                                               uid_t user, const std::optional<DiscoveryRules>& rules) {
  if (path.empty() || path.front() != '/' || policy::standardizedPath(path) != path) {
    return BundleRefusal{"source path is not clean"};
  }
  if (!policy::mayList(path, home)) return BundleRefusal{"source may not be listed"};
  CheckedBundle checked;
  checked.name = policy::lastComponent(path);
  checked.parent = std::make_unique<Folder>(parentOf(path));  // every component without following links
  if (!checked.parent->isOpen()) return BundleRefusal{"a symlink or no folder on the way to the source"};
  // Opened through the parent's descriptor, so this is the entry of the folder just checked even
  // if the path is renamed meanwhile.
  checked.bundle = std::make_unique<Folder>(checked.parent->fd(), checked.name);
  if (!checked.bundle->isOpen()) return BundleRefusal{"source is not a real folder"};
  struct stat info {};
  if (::fstat(checked.bundle->fd(), &info) != 0 || (info.st_uid != 0 && info.st_uid != user)) {
    return BundleRefusal{"source belongs to another account"};
  }
  auto bundleID = bundleIdentifierAt(checked.bundle->fd());
  if (!bundleID || !isPracticeIdentifier(*bundleID, checked.name, rules)) {
    return BundleRefusal{"source is not one of the practice's apps"};
  }
  checked.givable = givableItems(checked.bundle->fd(), user);
  return checked;
}

std::optional<CheckedTrash> checkUserTrash(const std::string& path, const std::string& home, uid_t user) {
  // The slash after home matters: with home "/home/a", the path "/home/ab/Trash" must not count as
  // inside.
  if (path.empty() || path.front() != '/' || policy::standardizedPath(path) != path || path.rfind(home + "/", 0) != 0 ||
      policy::lastComponent(path) != "Trash") {
    return std::nullopt;
  }
  CheckedTrash trash;
  trash.top = std::make_unique<Folder>(path);
  if (!ownedByUserAlone(*trash.top, user)) return std::nullopt;
  trash.files = std::make_unique<Folder>(trash.top->fd(), "files");
  trash.info = std::make_unique<Folder>(trash.top->fd(), "info");
  if (!ownedByUserAlone(*trash.files, user) || !ownedByUserAlone(*trash.info, user)) return std::nullopt;
  return trash;
}

// A relative folder in the account entry is refused before realpath, which would resolve it
// against the current directory. An entry too big for the buffer makes getpwuid_r fail and gives
// none.
std::optional<std::string> resolvedHomeOf(uid_t user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  char resolved[PATH_MAX];
  if (::realpath(found->pw_dir, resolved) == nullptr || std::string(resolved) == "/") return std::nullopt;
  return std::string(resolved);
}

}  // namespace qlm
