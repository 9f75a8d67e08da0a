#include "uninstaller/linux/trash_mover.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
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

// Gives the tree at parent/name to the owner, never following a symlink.
// A file with more than one link may also live outside the moved item, so
// it keeps its owner.
bool chownTree(int parentFd, const std::string& name, Owner owner) {
  struct stat info {};
  if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode) && info.st_nlink > 1) return false;
  if (::fchownat(parentFd, name.c_str(), owner.uid, owner.gid, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return true;
  int dirFd = openChildFolder(parentFd, name);
  if (dirFd < 0) return false;
  bool ok = true;
  for (const auto& child : entries(dirFd)) ok = chownTree(dirFd, child, owner) && ok;
  ::close(dirFd);
  return ok;
}

bool removeTree(int parentFd, const std::string& name) {
  struct stat info {};
  if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    int dirFd = openChildFolder(parentFd, name);
    if (dirFd < 0) return false;
    bool ok = true;
    for (const auto& child : entries(dirFd)) ok = removeTree(dirFd, child) && ok;
    ::close(dirFd);
    return ok && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
  }
  return ::unlinkat(parentFd, name.c_str(), 0) == 0;
}

bool copyFile(int fromParent, const std::string& name, int toParent, const std::string& target, mode_t mode) {
  int in = ::openat(fromParent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::openat(toParent, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  bool ok = out >= 0;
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
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

// Copies parent/name to toParent/target; the target must not exist yet.
bool copyTree(int fromParent, const std::string& name, int toParent, const std::string& target) {
  struct stat info {};
  if (::fstatat(fromParent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(info.st_mode)) return copyFile(fromParent, name, toParent, target, info.st_mode);
  if (S_ISLNK(info.st_mode)) {
    char link[PATH_MAX];
    auto length = ::readlinkat(fromParent, name.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    return ::symlinkat(link, toParent, target.c_str()) == 0;
  }
  if (!S_ISDIR(info.st_mode)) return false;
  if (::mkdirat(toParent, target.c_str(), 0700) != 0) return false;
  int from = openChildFolder(fromParent, name);
  int to = openChildFolder(toParent, target);
  bool ok = from >= 0 && to >= 0;
  if (ok) {
    for (const auto& child : entries(from)) ok = ok && copyTree(from, child, to, child);
    ok = ok && ::fchmod(to, info.st_mode & 0777) == 0;
  }
  if (from >= 0) ::close(from);
  if (to >= 0) ::close(to);
  return ok;
}

bool writeRecord(const TrashMoveRequest& request, const std::string& recordName) {
  int fd = ::openat(request.info->fd(), recordName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
  if (fd < 0) return false;
  std::string text = UninstallPolicy::trashInfoText(request.originalPath, request.deletionDate);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (request.giveTo) ok = ::fchown(fd, request.giveTo->uid, request.giveTo->gid) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Across file systems: copy, then remove the original. Removal needs write
// access to its folder, so that is checked before anything is copied.
TrashMove copyAcross(const TrashMoveRequest& request) {
  int parent = request.sourceParent->fd();
  if (::faccessat(parent, ".", W_OK, AT_EACCESS) != 0) return TrashMove::permissionDenied;
  int files = request.files->fd();
  if (!copyTree(parent, request.sourceName, files, request.name)) {
    bool taken = errno == EEXIST;
    if (!taken) removeTree(files, request.name);
    return taken ? TrashMove::nameTaken : TrashMove::failed;
  }
  if (!removeTree(parent, request.sourceName)) {
    // The original could not go: take the copy back out so nothing is doubled.
    bool denied = errno == EACCES || errno == EPERM;
    removeTree(files, request.name);
    return denied ? TrashMove::permissionDenied : TrashMove::failed;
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

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

TrashMove moveIntoTrash(const TrashMoveRequest& request) {
  if (!request.sourceParent->isOpen() || !request.files->isOpen() || !request.info->isOpen()) {
    return TrashMove::failed;
  }
  // The record comes first: it reserves the name.
  std::string recordName = request.name + ".trashinfo";
  if (!writeRecord(request, recordName)) {
    return errno == EEXIST ? TrashMove::nameTaken : TrashMove::failed;
  }
  TrashMove outcome = TrashMove::moved;
  if (renameNoReplace(request.sourceParent->fd(), request.sourceName.c_str(), request.files->fd(),
                      request.name.c_str()) != 0) {
    int error = errno;
    if (error == EXDEV) {
      outcome = copyAcross(request);
    } else if (error == EEXIST) {
      outcome = TrashMove::nameTaken;
    } else if (error == EACCES || error == EPERM) {
      outcome = TrashMove::permissionDenied;
    } else {
      outcome = TrashMove::failed;
    }
  }
  if (outcome != TrashMove::moved) {
    ::unlinkat(request.info->fd(), recordName.c_str(), 0);
    return outcome;
  }
  if (request.giveTo) chownTree(request.files->fd(), request.name, *request.giveTo);
  return TrashMove::moved;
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
    ok = ok && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return ok;
}

}  // namespace qlm
