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

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isCleanAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/' && policy::standardizedPath(path) == path;
}

// A bundle folder, reached without any symlink, that the uninstaller may list.
bool validSource(const std::string& source, const std::string& home) {
  if (!isCleanAbsolute(source) || !policy::mayList(source, home)) return false;
  Folder bundle(source);  // opens every component without following links
  if (!bundle.isOpen()) return false;
  struct stat info {};
  bool hasContents = ::fstatat(bundle.fd(), "Contents", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
  bool hasWrapper = ::fstatat(bundle.fd(), "Wrapper", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
  return hasContents || hasWrapper;
}

// HOME/.../Trash, owned by the user, with files and info owned by the user.
bool validTrash(const std::string& trash, const std::string& home, uid_t uid) {
  if (!isCleanAbsolute(trash) || trash.rfind(home + "/", 0) != 0 || policy::lastComponent(trash) != "Trash") {
    return false;
  }
  for (const char* child : {"", "/files", "/info"}) {
    Folder folder(trash + child);
    struct stat info {};
    if (!folder.isOpen() || ::fstat(folder.fd(), &info) != 0 || info.st_uid != uid) return false;
  }
  return true;
}

bool validName(const std::string& name) {
  return endsWith(name, ".app") && name.size() > 4 && name.size() < 200 && name.front() != '.' &&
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

  std::string trash;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string source = argv[i], destination = argv[i + 1];
    std::string files = parentOf(destination);
    if (!isCleanAbsolute(destination) || policy::lastComponent(files) != "files") {
      fail("destination outside the trash");
      return 2;
    }
    std::string thisTrash = parentOf(files);
    if (trash.empty()) trash = thisTrash;
    if (thisTrash != trash || !validTrash(trash, home, *uid) || !validName(policy::lastComponent(destination))) {
      fail("destination outside the user's trash");
      return 2;
    }
    if (!validSource(source, home)) {
      fail("source is not an app bundle");
      return 2;
    }
    pairs.emplace_back(source, destination);
  }

  Folder files(trash + "/files");
  Folder info(trash + "/info");
  std::string date = trashDeletionDate(std::time(nullptr));
  int status = 0;
  for (const auto& [source, destination] : pairs) {
    Folder parent(parentOf(source));
    TrashMoveRequest request{&parent, policy::lastComponent(source), source, &files, &info,
                             policy::lastComponent(destination), date, owner};
    if (moveIntoTrash(request) != TrashMove::moved) status = 1;  // never overwrites: a taken name stays
  }
  return status;
}
