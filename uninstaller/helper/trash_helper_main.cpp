// quellmoor-uninstaller-helper UID SOURCE DESTINATION [SOURCE DESTINATION ...]
//
// Started as root through pkexec by the uninstaller to move copies the user
// may not move into that user's home trash, and to give them to the user.
// It trusts none of its arguments: every source must be a real ".app" bundle
// folder that the uninstaller may list, every destination a new name directly
// inside the files folder of a trash in that user's home, and no path may
// pass through a symlink.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/linux/trash_mover.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace {

using namespace qlm;
namespace policy = qlm::UninstallPolicy;

void fail(const char* reason) { std::fprintf(stderr, "[qlm] helper refused: %s\n", reason); }

std::optional<uid_t> parseUid(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  return static_cast<uid_t>(std::stoul(text));
}

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool isCleanAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/' && policy::standardizedPath(path) == path;
}

// A bundle folder, reached without any symlink, that the uninstaller may
// list. It stays open from the check to the move, so the move works on the
// folder that was checked, not on whatever the path names later.
struct Source {
  std::string path;
  std::unique_ptr<Folder> parent;
  std::unique_ptr<Folder> bundle;
  std::string destinationName;
};

bool openSource(const std::string& path, const std::string& home, Source& source) {
  if (!isCleanAbsolute(path) || !policy::mayList(path, home)) return false;
  source.path = path;
  source.parent = std::make_unique<Folder>(parentOf(path));  // every component without following links
  if (!source.parent->isOpen()) return false;
  source.bundle = std::make_unique<Folder>(source.parent->fd(), policy::lastComponent(path));
  if (!source.bundle->isOpen()) return false;
  struct stat info {};
  int fd = source.bundle->fd();
  bool hasContents = ::fstatat(fd, "Contents", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
  bool hasWrapper = ::fstatat(fd, "Wrapper", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
  return hasContents || hasWrapper;
}

// HOME/.../Trash with its files and info folders, each owned by the user
// and writable by no one else, opened once and used as opened.
struct Trash {
  std::unique_ptr<Folder> top, files, info;
};

bool ownedByUserAlone(const Folder& folder, uid_t uid) {
  struct stat info {};
  return folder.isOpen() && ::fstat(folder.fd(), &info) == 0 && info.st_uid == uid && (info.st_mode & 022) == 0;
}

bool openTrash(const std::string& path, const std::string& home, uid_t uid, Trash& trash) {
  if (!isCleanAbsolute(path) || path.rfind(home + "/", 0) != 0 || policy::lastComponent(path) != "Trash") {
    return false;
  }
  trash.top = std::make_unique<Folder>(path);
  if (!ownedByUserAlone(*trash.top, uid)) return false;
  trash.files = std::make_unique<Folder>(trash.top->fd(), "files");
  trash.info = std::make_unique<Folder>(trash.top->fd(), "info");
  return ownedByUserAlone(*trash.files, uid) && ownedByUserAlone(*trash.info, uid);
}

bool validName(const std::string& name) {
  return name.ends_with(".app") && name.size() > 4 && name.size() < 200 && name.front() != '.' &&
         name.find('/') == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    fail("not running as root");
    return 2;
  }
  if (argc < 4 || (argc - 2) % 2 != 0) {
    fail("usage: UID SOURCE DESTINATION [SOURCE DESTINATION ...]");
    return 2;
  }
  auto uid = parseUid(argv[1]);
  const char* caller = std::getenv("PKEXEC_UID");
  if (!uid || (caller != nullptr && parseUid(caller) != uid)) {
    fail("user id");
    return 2;
  }
  struct passwd* user = ::getpwuid(*uid);
  if (user == nullptr || user->pw_dir == nullptr || !isCleanAbsolute(user->pw_dir) || std::string(user->pw_dir) == "/") {
    fail("user home");
    return 2;
  }
  std::string home = user->pw_dir;
  Owner owner{*uid, user->pw_gid};

  std::string trashPath;
  Trash trash;
  std::vector<Source> sources;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string source = argv[i], destination = argv[i + 1];
    std::string files = parentOf(destination);
    if (!isCleanAbsolute(destination) || policy::lastComponent(files) != "files") {
      fail("destination outside the trash");
      return 2;
    }
    std::string thisTrash = parentOf(files);
    if (trashPath.empty()) {
      trashPath = thisTrash;
      if (!openTrash(trashPath, home, *uid, trash)) {
        fail("destination outside the user's trash");
        return 2;
      }
    }
    if (thisTrash != trashPath || !validName(policy::lastComponent(destination))) {
      fail("destination outside the user's trash");
      return 2;
    }
    Source opened;
    if (!openSource(source, home, opened)) {
      fail("source is not an app bundle");
      return 2;
    }
    opened.destinationName = policy::lastComponent(destination);
    sources.push_back(std::move(opened));
  }

  std::string date = trashDeletionDate(std::time(nullptr));
  int status = 0;
  for (const auto& source : sources) {
    TrashMoveRequest request{source.parent.get(), policy::lastComponent(source.path), source.path,
                             trash.files.get(), trash.info.get(), source.destinationName, date, owner,
                             source.bundle->fd()};
    auto moved = moveIntoTrash(request);
    if (moved == TrashMove::replaced) fail("the bundle changed before it moved; what moved was not given away");
    if (moved != TrashMove::moved) status = 1;  // never overwrites: a taken name stays
  }
  return status;
}
