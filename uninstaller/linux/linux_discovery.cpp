#include "uninstaller/linux/linux_discovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "uninstaller/linux/property_list_file.hpp"
#include "uninstaller/policy/index_query.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm {
namespace {

// Folders the system treats as one item, like an app.
bool isPackageName(const std::string& name) {
  for (const char* extension : {".app", ".bundle", ".framework", ".plugin", ".kext"}) {
    if (name.ends_with(extension)) return true;
  }
  return false;
}

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Sorted because readdir gives no fixed order. A folder that cannot be opened looks the same as an
// empty one.
std::vector<std::string> sortedEntries(const std::string& path) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirClose> dir(::opendir(path.c_str()));
  if (!dir) return names;
  while (auto* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// lstat does not follow links, so a symlink to a folder is not a folder here and cannot lead the
// walk in circles.
bool isRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Apps are taken by name alone, at each level visited. With depth 2 it lists the apps in the
// folder itself (level 1) and in its direct subfolders (level 2), and goes no deeper.
void walkFolder(const std::string& folder, int level, int depth, std::vector<std::string>& found) {
  for (const auto& name : sortedEntries(folder)) {
    if (name.front() == '.') continue;
    std::string path = folder + "/" + name;
    if (name.ends_with(".app")) {
      found.push_back(path);
      continue;
    }
    if (level >= depth || isPackageName(name) || !isRealFolder(path)) continue;
    walkFolder(path, level + 1, depth, found);
  }
}

}  // namespace

LinuxDiscovery::LinuxDiscovery(std::string home, std::string trashFolder, HomeIndexLimits limits)
    : home_(std::move(home)), trash_(std::move(trashFolder)), limits_(limits) {}

// A query that cannot be parsed finds nothing and does not cause the index to be built.
std::vector<std::string> LinuxDiscovery::spotlight(const std::string& query) {
  std::vector<std::string> paths;
  auto parsed = UninstallPolicy::parseIndexQuery(query);
  if (!parsed) return paths;
  // Concurrent first callers wait here until the one build is done; after that the index is only
  // read.
  std::call_once(indexed_, [this] { buildIndex(); });
  for (const auto& item : index_) {
    if (UninstallPolicy::matchesIndexQuery(*parsed, item.bundleID, item.fileName)) paths.push_back(item.path);
  }
  return paths;
}

// Breadth first, so the likely places near the top of the home come before
// the depths of a project tree, over the home, the system's app folders (at any depth)
// and the developer build folder, the one part of ~/Library that may hold
// copies. Like the index of a desktop search it never enters hidden folders,
// the Trash, the rest of ~/Library or the inside of bundles.
void LinuxDiscovery::buildIndex() {
  if (home_.size() < 2 || home_.front() != '/') return;
  auto deadline = std::chrono::steady_clock::now() + limits_.timeBudget;
  std::vector<Pending> level{{home_, 0}};
  for (const auto& folder : UninstallPolicy::systemAppFolders) level.push_back({folder, 0});
  level.push_back({home_ + "/Library/Developer/Xcode/DerivedData", 0});
  while (!level.empty()) {
    std::vector<Pending> next;
    for (const auto& folder : level) {
      if (std::chrono::steady_clock::now() >= deadline) {
        cutShort_ = true;
        return;
      }
      indexFolder(folder, next);
    }
    level = std::move(next);
  }
}

void LinuxDiscovery::indexFolder(const Pending& folder, std::vector<Pending>& next) {
  std::unique_ptr<DIR, DirClose> dir(::opendir(folder.path.c_str()));
  if (!dir) return;
  while (auto* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name.front() == '.') continue;  // also "." and ".."
    std::string path = folder.path + "/" + name;
    if (name.ends_with(".app")) {
      indexBundle(path, name);
      continue;
    }
    // Start folders have depth 0, so with maxDepth 3 folders at depths 0, 1 and 2 are read and
    // those at depth 3 are not queued. Apps are handled above this test, so they are still found
    // in the deepest folder read.
    if (folder.depth + 1 >= limits_.maxDepth || isPackageName(name) || path == trash_ || path == home_ + "/Library") {
      continue;
    }
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems do not report the entry type, so it is asked for separately, again without
    // following links.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) next.push_back({std::move(path), folder.depth + 1});
  }
}

// The listing rule comes first, so nothing is read from a bundle it rejects. A bundle without an
// identifier is left out of the index.
void LinuxDiscovery::indexBundle(const std::string& path, const std::string& name) {
  if (!UninstallPolicy::mayList(path, home_)) return;
  auto info = bundleInfo(*this, path);
  auto bundleID = info ? stringValue(*info, "CFBundleIdentifier") : std::nullopt;
  if (bundleID) index_.push_back({path, *bundleID, name});
}

// Builds the index if no query has done so yet, so the answer does not depend on the order of
// calls.
bool LinuxDiscovery::searchCutShort() {
  std::call_once(indexed_, [this] { buildIndex(); });
  return cutShort_;
}

std::vector<std::string> LinuxDiscovery::walk(const std::string& folder, int depth) {
  std::vector<std::string> found;
  walkFolder(folder, 1, depth, found);
  return found;
}

// No path gets a team identifier here, so callers have to decide without one.
std::optional<std::string> LinuxDiscovery::teamIdentifier(const std::string&) { return std::nullopt; }

std::optional<PropertyDict> LinuxDiscovery::readPropertyList(const std::string& path) {
  return readPropertyListFile(path);
}

// Unlike walk(), this includes hidden names.
std::vector<std::string> LinuxDiscovery::listFolder(const std::string& path) { return sortedEntries(path); }

std::optional<std::string> LinuxDiscovery::readSmallFile(const std::string& path, std::size_t maxBytes) {
  return readRegularFile(path, maxBytes);
}

}  // namespace qlm
