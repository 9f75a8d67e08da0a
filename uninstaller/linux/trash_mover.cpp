#include "uninstaller/linux/trash_mover.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sstream>
#include <vector>

#include "uninstaller/policy/trash_naming.hpp"

namespace qlm {
namespace {

int renameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
  return static_cast<int>(::syscall(SYS_renameat2, fromFd, from, toFd, to, RENAME_NOREPLACE));
}

std::vector<std::string> entries(int dirFd) {
  std::vector<std::string> names;
  int copy = ::dup(dirFd);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (auto* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

int openChildFolder(int parentFd, const std::string& name) {
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameItem(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct GiveRule {
  Owner owner;
  const GivableItems* givable;
  bool allows(const struct stat& item) const {
    return givable != nullptr && givable->contains(item) && (item.st_uid == owner.uid || item.st_uid == 0);
  }
};

// Gives one item to the owner through a descriptor of that very item, so a
// name swapped meanwhile cannot redirect it. A non-folder with more than one
// link may also live outside the moved item, so it keeps its owner.
bool giveItem(int pathFd, const struct stat& info, const GiveRule& rule) {
  if (!rule.allows(info) || (!S_ISDIR(info.st_mode) && info.st_nlink > 1)) return false;
  return ::fchownat(pathFd, "", rule.owner.uid, rule.owner.gid, AT_EMPTY_PATH) == 0;
}

// Gives what the rule allows inside the open folder to the owner, deepest
// first, and the folder last: a folder the user could not change stays that
// way until all below it is done. Symlinks are given as links, never followed.
bool giveTree(int dirFd, const GiveRule& rule) {
  bool ok = true;
  for (const auto& child : entries(dirFd)) {
    int item = ::openat(dirFd, child.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (item < 0 || ::fstat(item, &info) != 0) {
      ok = false;
    } else if (S_ISDIR(info.st_mode)) {
      int folder = ::openat(item, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ok = folder >= 0 && giveTree(folder, rule) && ok;
      if (folder >= 0) ::close(folder);
    } else {
      ok = giveItem(item, info, rule) && ok;
    }
    if (item >= 0) ::close(item);
  }
  struct stat self {};
  return ::fstat(dirFd, &self) == 0 && rule.allows(self) && ::fchown(dirFd, rule.owner.uid, rule.owner.gid) == 0 && ok;
}

// Gives parent/name to the owner when it is still the item `expected`;
// false when something else is there now.
bool giveMovedItem(int parentFd, const std::string& name, const struct stat& expected, const GiveRule& rule) {
  int item = ::openat(parentFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (item < 0) return false;
  struct stat info {};
  bool same = ::fstat(item, &info) == 0 && sameItem(info, expected);
  if (same && S_ISDIR(info.st_mode)) {
    int folder = ::openat(item, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      giveTree(folder, rule);  // linked files and what the rule keeps keep their owner
      ::close(folder);
    }
  } else if (same) {
    giveItem(item, info, rule);
  }
  ::close(item);
  return same;
}

// One level of givableItems: `rootOnly` tells whether only root could have
// placed things in this folder.
void collectGivable(int dirFd, uid_t user, bool rootOnly, int depth, GivableItems& found) {
  if (depth > 64 || found.items.size() > 2000000) return;
  for (const auto& child : entries(dirFd)) {
    struct stat info {};
    if (::fstatat(dirFd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool givable = info.st_uid == user || (info.st_uid == 0 && rootOnly);
    if (givable) found.items.emplace(info.st_dev, info.st_ino);
    if (!S_ISDIR(info.st_mode)) continue;
    int folder = openChildFolder(dirFd, child);
    struct stat opened {};
    if (folder >= 0 && ::fstat(folder, &opened) == 0 && sameItem(opened, info)) {
      bool below = rootOnly && opened.st_uid == 0 && (opened.st_mode & 022) == 0;
      collectGivable(folder, user, below, depth + 1, found);
    }
    if (folder >= 0) ::close(folder);
  }
}

// Removes what is inside the open folder; `removedAny` tells whether
// anything went, so a failure can tell "untouched" from "partly gone".
bool removeContents(int dirFd, bool& removedAny) {
  bool ok = true;
  for (const auto& child : entries(dirFd)) {
    struct stat info {};
    if (::fstatat(dirFd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = ok && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      int folder = openChildFolder(dirFd, child);
      struct stat opened {};
      bool same = folder >= 0 && ::fstat(folder, &opened) == 0 && sameItem(opened, info);
      ok = same && removeContents(folder, removedAny) && ok;
      if (folder >= 0) ::close(folder);
      if (!same) continue;
      if (::unlinkat(dirFd, child.c_str(), AT_REMOVEDIR) == 0) {
        removedAny = true;
      } else {
        ok = false;
      }
    } else if (::unlinkat(dirFd, child.c_str(), 0) == 0) {
      removedAny = true;
    } else {
      ok = false;
    }
  }
  return ok;
}

// Removes parent/name, which must still be the item `expected`.
bool removeItem(int parentFd, const std::string& name, const struct stat& expected, bool& removedAny) {
  if (!S_ISDIR(expected.st_mode)) {
    bool ok = ::unlinkat(parentFd, name.c_str(), 0) == 0;
    removedAny = removedAny || ok;
    return ok;
  }
  int folder = openChildFolder(parentFd, name);
  struct stat opened {};
  bool ok =
      folder >= 0 && ::fstat(folder, &opened) == 0 && sameItem(opened, expected) && removeContents(folder, removedAny);
  if (folder >= 0) ::close(folder);
  if (ok && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) {
    removedAny = true;
    return true;
  }
  return false;
}

// Gives a symlink just made in a folder of ours to the owner.
bool giveNewLink(int parentFd, const std::string& name, Owner owner) {
  int item = ::openat(parentFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (item < 0) return false;
  struct stat info {};
  bool ok = ::fstat(item, &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == ::geteuid() &&
            ::fchownat(item, "", owner.uid, owner.gid, AT_EMPTY_PATH) == 0;
  ::close(item);
  return ok;
}

struct CopyTarget {
  int parent;
  std::string name;
  std::optional<GiveRule> give;  // each new copy the rule allows is given away as it is made

  // Who gets the copy of `source`: the user when the rule allows, else the
  // original's owner, as a move would have kept it.
  std::optional<Owner> ownerFor(const struct stat& source) const {
    if (!give) return std::nullopt;
    if (give->allows(source)) return give->owner;
    return Owner{source.st_uid, source.st_gid};
  }
};

bool copyFile(int fromParent, const std::string& name, const struct stat& expected, const CopyTarget& to,
              bool& created) {
  int in = ::openat(fromParent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat opened {};
  if (in < 0 || ::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameItem(opened, expected)) {
    if (in >= 0) ::close(in);
    return false;
  }
  int out = ::openat(to.parent, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  created = ok;
  char buffer[65536];
  while (ok) {
    auto got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      auto wrote = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      ok = wrote > 0;
      if (ok) done += wrote;
    }
  }
  if (auto owner = to.ownerFor(expected); ok && owner) ok = ::fchown(out, owner->uid, owner->gid) == 0;
  if (ok) ok = ::fchmod(out, expected.st_mode & 0777) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

// Copies fromParent/name, which must still be the item `expected`, to
// to.parent/to.name, which must not exist yet; `created` tells whether the
// target was made (so a failed copy is taken out, and nothing else).
bool copyItem(int fromParent, const std::string& name, const struct stat& expected, const CopyTarget& to,
              bool& created) {
  created = false;
  if (S_ISREG(expected.st_mode)) return copyFile(fromParent, name, expected, to, created);
  if (S_ISLNK(expected.st_mode)) {
    char link[PATH_MAX];
    auto length = ::readlinkat(fromParent, name.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    created = ::symlinkat(link, to.parent, to.name.c_str()) == 0;
    auto owner = to.ownerFor(expected);
    return created && (!owner || giveNewLink(to.parent, to.name, *owner));
  }
  if (!S_ISDIR(expected.st_mode)) return false;
  int from = openChildFolder(fromParent, name);
  struct stat opened {};
  if (from < 0 || ::fstat(from, &opened) != 0 || !sameItem(opened, expected)) {
    if (from >= 0) ::close(from);
    return false;
  }
  created = ::mkdirat(to.parent, to.name.c_str(), 0700) == 0;
  int folder = created ? openChildFolder(to.parent, to.name) : -1;
  bool ok = folder >= 0;
  if (ok) {
    for (const auto& child : entries(from)) {
      struct stat info {};
      bool childCreated = false;
      ok = ok && ::fstatat(from, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           copyItem(from, child, info, {folder, child, to.give}, childCreated);
    }
    if (auto owner = to.ownerFor(expected); ok && owner) ok = ::fchown(folder, owner->uid, owner->gid) == 0;
    ok = ok && ::fchmod(folder, expected.st_mode & 0777) == 0;
  }
  ::close(from);
  if (folder >= 0) ::close(folder);
  return ok;
}

bool writeRecord(const TrashMoveRequest& request, const std::string& recordName) {
  int fd = ::openat(request.info->fd(), recordName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = UninstallPolicy::trashInfoText(request.originalPath, request.deletionDate);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (request.giveTo) ok = ::fchown(fd, request.giveTo->uid, request.giveTo->gid) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Across file systems: copy, then remove the original. Removal needs write
// access to its folder, so that is checked before anything is copied.
TrashMove copyAcross(const TrashMoveRequest& request, const struct stat& source) {
  int parent = request.sourceParent->fd();
  // Only a refused permission asks for an administrator: a read-only
  // volume stays read-only for one too.
  if (::faccessat(parent, ".", W_OK, AT_EACCESS) != 0) {
    return errno == EACCES || errno == EPERM ? TrashMove::permissionDenied : TrashMove::failed;
  }
  int files = request.files->fd();
  struct stat taken {};
  if (::fstatat(files, request.name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return TrashMove::nameTaken;
  bool created = false;
  std::optional<GiveRule> give;
  if (request.giveTo) give = GiveRule{*request.giveTo, request.givable};
  if (!copyItem(parent, request.sourceName, source, {files, request.name, give}, created)) {
    struct stat copy {};
    bool unused = false;
    if (created && ::fstatat(files, request.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0) {
      removeItem(files, request.name, copy, unused);
    }
    return created || errno != EEXIST ? TrashMove::failed : TrashMove::nameTaken;
  }
  bool removedAny = false;
  if (!removeItem(parent, request.sourceName, source, removedAny)) {
    int error = errno;
    // Part of the original is gone: the copy in the Trash is then all
    // there is of it, so it stays. Untouched: take the copy back out.
    if (removedAny) return TrashMove::partlyMoved;
    struct stat copy {};
    bool unused = false;
    if (::fstatat(files, request.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0) {
      removeItem(files, request.name, copy, unused);
    }
    return error == EACCES || error == EPERM ? TrashMove::permissionDenied : TrashMove::failed;
  }
  return TrashMove::moved;
}

}  // namespace

Folder::Folder(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/') return;
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::stringstream parts(absolutePath.substr(1));
  std::string part;
  while (fd >= 0 && std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    int next = part == ".." ? -1 : openChildFolder(fd, part);
    ::close(fd);
    fd = next;
  }
  fd_ = fd;
}

Folder::Folder(int parentFd, const std::string& name) {
  if (parentFd >= 0 && !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) {
    fd_ = openChildFolder(parentFd, name);
  }
}

bool GivableItems::contains(const struct stat& item) const { return items.count({item.st_dev, item.st_ino}) > 0; }

GivableItems givableItems(int bundleFd, uid_t user) {
  GivableItems found;
  struct stat bundle {};
  if (::fstat(bundleFd, &bundle) != 0 || (bundle.st_uid != user && bundle.st_uid != 0)) return found;
  found.items.emplace(bundle.st_dev, bundle.st_ino);
  collectGivable(bundleFd, user, bundle.st_uid == 0 && (bundle.st_mode & 022) == 0, 1, found);
  return found;
}

Folder Folder::following(const std::string& absolutePath) {
  Folder folder;
  if (!absolutePath.empty() && absolutePath.front() == '/') {
    folder.fd_ = ::open(absolutePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return folder;
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

TrashMove moveIntoTrash(const TrashMoveRequest& request) {
  if (!request.sourceParent->isOpen() || !request.files->isOpen() || !request.info->isOpen()) {
    return TrashMove::failed;
  }
  // What is moved must be the item as it was checked: with an owner to give
  // it to, the caller's descriptor says which item that is.
  struct stat source {};
  bool known = request.giveTo ? request.sourceItem >= 0 && ::fstat(request.sourceItem, &source) == 0
                              : ::fstatat(request.sourceParent->fd(), request.sourceName.c_str(), &source,
                                          AT_SYMLINK_NOFOLLOW) == 0;
  if (!known) return TrashMove::failed;
  // The record comes first: it reserves the name.
  std::string recordName = request.name + ".trashinfo";
  if (!writeRecord(request, recordName)) {
    return errno == EEXIST ? TrashMove::nameTaken : TrashMove::failed;
  }
  TrashMove outcome = TrashMove::moved;
  bool renamed = renameNoReplace(request.sourceParent->fd(), request.sourceName.c_str(), request.files->fd(),
                                 request.name.c_str()) == 0;
  if (!renamed) {
    int error = errno;
    if (error == EXDEV) {
      outcome = copyAcross(request, source);  // copies are given away as they are made
    } else if (error == EEXIST) {
      outcome = TrashMove::nameTaken;
    } else if (error == EACCES || error == EPERM) {
      outcome = TrashMove::permissionDenied;
    } else {
      outcome = TrashMove::failed;
    }
  }
  // Refused on a read-only volume: an administrator could not write there either.
  struct statvfs volume {};
  if (outcome == TrashMove::permissionDenied && ::fstatvfs(request.sourceParent->fd(), &volume) == 0 &&
      (volume.f_flag & ST_RDONLY) != 0) {
    outcome = TrashMove::failed;
  }
  if (outcome != TrashMove::moved && outcome != TrashMove::partlyMoved) {
    ::unlinkat(request.info->fd(), recordName.c_str(), 0);
    return outcome;
  }
  // Something swapped in at the source name went instead: it is in the
  // Trash now, but it is not ours to give away.
  if (renamed && request.giveTo &&
      !giveMovedItem(request.files->fd(), request.name, source, GiveRule{*request.giveTo, request.givable})) {
    return TrashMove::replaced;
  }
  return outcome;
}

std::string trashDeletionDate(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool ensureTrashFolders(const std::string& trash) {
  std::string path;
  std::stringstream parts(trash);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    ::mkdir(path.c_str(), 0700);
  }
  bool ok = true;
  for (const char* child : {"/files", "/info"}) {
    std::string folder = trash + child;
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    ok = ok && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return ok;
}

}  // namespace qlm
