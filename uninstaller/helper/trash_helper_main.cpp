// quellmoor-uninstaller-helper UID DATE SOURCE DESTINATION [SOURCE DESTINATION ...]
//
// Started as root through pkexec by the uninstaller to move copies of the
// practice's apps that the user may not move into that user's home trash,
// and to give them to the user. It trusts none of its arguments: every
// source must be a real bundle folder, owned by root or the user, that the
// uninstaller may list and whose Info.plist names one of the practice's apps;
// every destination a new name directly inside the files folder of the
// user's own trash in that user's home; no path may pass through a symlink.
// DATE is the deletion date in the user's time zone (pkexec clears TZ).
// Each pair is checked and moved on its own: a refused pair stops no other.
// Exit status: 0 every pair moved, 1 some pair not moved, 2 nothing tried.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

#include "uninstaller/linux/practice_bundle.hpp"
#include "uninstaller/linux/property_list_file.hpp"
#include "uninstaller/linux/trash_mover.hpp"
#include "uninstaller/policy/trash_naming.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace {

using namespace qlm;
namespace policy = qlm::UninstallPolicy;

void fail(const char* reason) { std::fprintf(stderr, "[qlm] helper refused: %s\n", reason); }

void failPair(int pair, const char* reason) {
  std::fprintf(stderr, "[qlm] helper refused pair %d: %s\n", pair, reason);
}

std::optional<uid_t> parseUid(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  return static_cast<uid_t>(std::stoul(text));
}

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool isCleanAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/' && policy::standardizedPath(path) == path;
}

bool validName(const std::string& name) {
  return name.ends_with(".app") && name.size() > 4 && name.size() < 200 && name.front() != '.' &&
         name.find('/') == std::string::npos;
}

// The rules file installed beside the helper, trusted only when root owns
// it and no one else may change it; without it the app table decides.
std::optional<DiscoveryRules> installedRules() {
  char self[PATH_MAX];
  auto length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return std::nullopt;
  std::string folder = parentOf(std::string(self, static_cast<std::size_t>(length)));
  for (const auto& candidate :
       {folder + "/Resources/PracticeApps.plist", folder + "/../share/quellmoor-uninstaller/PracticeApps.plist"}) {
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & 022) != 0) return std::nullopt;
    auto plist = readPropertyListFile(candidate);
    return plist ? DiscoveryRules::fromPlist(*plist) : std::nullopt;
  }
  return std::nullopt;
}

struct Call {
  uid_t uid;
  Owner owner;
  std::string home;
  std::string date;
};

// Checks and moves one pair; false when it did not move.
bool movePair(int pair, const std::string& source, const std::string& destination, const std::string& trashPath,
              const CheckedTrash& trash, const Call& call, const std::optional<DiscoveryRules>& rules) {
  if (!isCleanAbsolute(destination) || parentOf(parentOf(destination)) != trashPath ||
      policy::lastComponent(parentOf(destination)) != "files" || !validName(policy::lastComponent(destination))) {
    failPair(pair, "destination outside the user's trash");
    return false;
  }
  auto checked = checkPracticeBundle(source, call.home, call.uid, rules);
  if (auto* refused = std::get_if<BundleRefusal>(&checked)) {
    failPair(pair, refused->reason);
    return false;
  }
  auto& bundle = std::get<CheckedBundle>(checked);
  TrashMoveRequest request{bundle.parent.get(), bundle.name,      source,
                           trash.files.get(),   trash.info.get(), policy::lastComponent(destination),
                           call.date,           call.owner,       bundle.bundle->fd(),
                           &bundle.givable};
  auto moved = moveIntoTrash(request);
  if (moved == TrashMove::replaced) failPair(pair, "the bundle changed before it moved; what moved was not given away");
  return moved == TrashMove::moved;  // never overwrites: a taken name stays
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    fail("not running as root");
    return 2;
  }
  if (argc < 5 || (argc - 3) % 2 != 0) {
    fail("usage: UID DATE SOURCE DESTINATION [SOURCE DESTINATION ...]");
    return 2;
  }
  auto uid = parseUid(argv[1]);
  const char* caller = std::getenv("PKEXEC_UID");
  if (!uid || (caller != nullptr && parseUid(caller) != uid)) {
    fail("user id");
    return 2;
  }
  if (!policy::isTrashDeletionDate(argv[2])) {
    fail("deletion date");
    return 2;
  }
  auto home = resolvedHomeOf(*uid);
  struct stat account {};
  if (!home || ::stat(home->c_str(), &account) != 0) {
    fail("user home");
    return 2;
  }
  Call call{*uid, Owner{*uid, account.st_gid}, *home, argv[2]};
  if (auto* user = ::getpwuid(*uid)) call.owner.gid = user->pw_gid;

  // Every pair goes to one trash: the one the first destination names.
  std::string trashPath = parentOf(parentOf(argv[4]));
  auto trash = checkUserTrash(trashPath, call.home, *uid);
  if (!trash) {
    fail("destination outside the user's trash");
    return 2;
  }
  auto rules = installedRules();
  int status = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!movePair((i - 1) / 2, argv[i], argv[i + 1], trashPath, *trash, call, rules)) status = 1;
  }
  return status;
}
