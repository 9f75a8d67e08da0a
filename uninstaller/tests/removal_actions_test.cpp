#include "uninstaller/linux/linux_removal.hpp"

#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "tests/scratch_root.hpp"
#include "uninstaller/linux/package_kit.hpp"
#include "uninstaller/linux/secret_items.hpp"
#include "uninstaller/linux/trash_mover.hpp"
#include "uninstaller/policy/trash_naming.hpp"
#include "uninstaller/tests/session_state.hpp"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using test::countItems;
using test::favourites;
using test::storeItem;
using UninstallPolicy::Copy;
// Taken from the build folder and started directly, with no pkexec and so no password prompt in
// between.
const std::string helper = QLM_UNINSTALLER_BINARY_DIR "/quellmoor-uninstaller-helper";
const auto fixedNow = std::chrono::system_clock::from_time_t(1740821400);  // 2025-03-01T09:30:00Z

// `adminCommand` holds the words that come before the helper's own arguments, which are the user
// id, the deletion date and then pairs of source and destination. Tests swap it to make the
// administrator step fail, to record it or to change its environment.
LinuxRemovalSettings settingsFor(std::vector<std::string> adminCommand = {helper}) {
  LinuxRemovalSettings settings;
  settings.folders = UserFolders::fromEnvironment(test::home);
  settings.adminCommand = std::move(adminCommand);
  settings.now = [] { return fixedNow; };
  return settings;
}

// A running program whose executable lies inside `bundle`.
pid_t startInside(const std::string& bundle, const std::string& program, std::vector<std::string> args,
                  bool ignoreTerm = false) {
  std::string exe = bundle + "/Contents/MacOS/Quellmoor";
  test::makeFolders(bundle + "/Contents/MacOS");
  // Copied rather than linked, so that the process's executable really lies inside the bundle; a
  // link would lead to the program's own folder.
  std::filesystem::copy_file(program, exe, std::filesystem::copy_options::overwrite_existing);
  ::chmod(exe.c_str(), 0755);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);  // stays ignored across exec
    std::vector<char*> argv{exe.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  // Until execv the child still runs the test's own executable, and a search for programs inside
  // the bundle would miss it.
  std::this_thread::sleep_for(100ms);  // let it exec
  return pid;
}

// SIGKILL cannot be ignored, so the blocking waitpid returns even for a program that shrugs off
// SIGTERM. Reaping it leaves no zombie for later checks to find.
void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

class RemovalOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, so outside a private mount namespace neither clearScratch()
    // nor the test body runs. The tests write to paths such as /Applications and mount file
    // systems over them.
    if (!test::scratchRootReady()) GTEST_SKIP() << "needs a private mount namespace (run as root)";
    test::clearScratch();
  }
  LinuxRemoval removal{settingsFor()};
};

// Three bundles with one name go to the same trash, so the names must be numbered in the order of
// the moves, with the number before the extension: "Quellmoor.app", "Quellmoor 2.app", "Quellmoor
// 3.app". The third comes from another file system, where a rename is impossible, and must follow
// the same numbering.
TEST_F(RemovalOnDisk, MoveToTrashWritesTheRecordAndNeverReusesAName) {
  test::makeBundle(test::home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle(test::home + "/Old/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");  // another file system
  EXPECT_EQ(removal.moveToTrash(test::home + "/Downloads/Quellmoor.app"),
            TrashResult(TrashMoved{test::trash + "/files/Quellmoor.app"}));
  EXPECT_EQ(removal.moveToTrash(test::home + "/Old/Quellmoor.app"),
            TrashResult(TrashMoved{test::trash + "/files/Quellmoor 2.app"}));
  EXPECT_EQ(removal.moveToTrash("/Applications/Quellmoor.app"),
            TrashResult(TrashMoved{test::trash + "/files/Quellmoor 3.app"}))
      << "copied across file systems";
  EXPECT_FALSE(test::exists("/Applications/Quellmoor.app"));
  EXPECT_TRUE(test::exists(test::trash + "/files/Quellmoor 3.app/Contents/Info.plist"));
  std::string record = test::readText(test::trash + "/info/Quellmoor 2.app.trashinfo");
  // Cut off before the date, so this checks the header and the path the bundle had before the
  // move, not its numbered name in the trash.
  EXPECT_EQ(record.substr(0, record.find("DeletionDate=")), "[Trash Info]\nPath=/root/Old/Quellmoor.app\n");
  // Nothing at the path is a plain failure, kept apart from the result that would send the user to
  // an administrator.
  EXPECT_EQ(removal.moveToTrash(test::home + "/Missing.app"), TrashResult(TrashNotMoved{}));
}

// dpkg's own query over a database of one installed package.
TEST_F(RemovalOnDisk, DpkgSaysWhichCopiesItsPackagesOwn) {
  const std::string packaged = "/Applications/Pkg/Quellmoor.app";
  test::makeBundle(packaged, "org.quellmoor.portal", "2.0.5");
  test::makeBundle(test::home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "1");
  const std::string admindir = test::home + "/dpkg";
  test::makeFolders(admindir + "/info");
  test::writeFile(admindir + "/status",
                  "Package: quellmoor\nStatus: install ok installed\nPriority: optional\nSection: web\n"
                  "Maintainer: Q <q@example.org>\nArchitecture: amd64\nVersion: 2.0.5\nDescription: q\n\n");
  test::writeFile(admindir + "/info/quellmoor.list",
                  "/.\n/Applications\n/Applications/Pkg\n" + packaged + "\n" + packaged + "/Contents\n");
  std::filesystem::create_symlink(packaged, test::home + "/Linked.app");
  auto settings = settingsFor();
  settings.dpkgQuery = {"/usr/bin/dpkg-query", "--admindir=" + admindir};
  LinuxRemoval withDpkg{settings};
  using Owners = std::optional<std::vector<std::string>>;
  EXPECT_EQ(withDpkg.owningPackages(packaged), Owners(std::vector<std::string>{"quellmoor"}));
  EXPECT_EQ(withDpkg.owningPackages(test::home + "/Linked.app"), Owners(std::vector<std::string>{"quellmoor"}))
      << "reached through a link";
  EXPECT_EQ(withDpkg.owningPackages(test::home + "/Downloads/Quellmoor.app"), std::nullopt);
  settings.dpkgQuery = {"/nonexistent/dpkg-query"};
  EXPECT_EQ(LinuxRemoval{settings}.owningPackages(packaged), std::nullopt) << "no dpkg on this system";
}

// Without PackageKit on a system bus, or with a name no package has, nothing
// is removed.
TEST(PackageKit, AMissingServiceOrPackageRemovesNothing) {
  EXPECT_FALSE(removeWithPackageKit({"quellmoor-no-such-package"}, std::chrono::seconds(20)));
  EXPECT_FALSE(removeWithPackageKit({}, std::chrono::seconds(20)));
  auto settings = settingsFor();
  settings.usePackageKit = false;
  EXPECT_FALSE(LinuxRemoval{settings}.removePackages({"quellmoor"})) << "switched off: never asks";
}

// Mode 0555 on the parent folder is what blocks the move, because taking an entry out of a folder
// needs write access to that folder. The bundles themselves stay writable.
TEST_F(RemovalOnDisk, MoveToTrashWithoutWriteAccessNeedsAnAdministrator) {
  test::makeBundle("/Applications/Locked/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle(test::home + "/Locked/Quellmoor.app", "org.quellmoor.portal", "1");
  ::chmod("/Applications/Locked", 0555);
  ::chmod((test::home + "/Locked").c_str(), 0555);
  removal.moveToTrash(test::home + "/Missing.app");  // creates the trash folders with full rights
  // Root passes over permission bits, so the 0555 folders would stop nothing until that privilege
  // is put aside. The assertion makes sure it was, as the expectations below would mean nothing
  // otherwise.
  test::WithoutFileOverride asUser;
  ASSERT_TRUE(asUser.active());
  EXPECT_EQ(removal.moveToTrash("/Applications/Locked/Quellmoor.app"), TrashResult(TrashNeedsAdministrator{}))
      << "across file systems: refused before anything is copied";
  EXPECT_EQ(removal.moveToTrash(test::home + "/Locked/Quellmoor.app"), TrashResult(TrashNeedsAdministrator{}))
      << "same file system";
  // Both folders are checked, because a refused move must not leave a record without an item
  // either.
  EXPECT_TRUE(std::filesystem::is_empty(test::trash + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(test::trash + "/info"));
}

// Each row puts a link at a different place: above the home, at a folder leading to the trash, at
// the trash, on the way to the item, and at the item itself. Links on the way are followed; only
// in the last row is the link the thing that moves.
TEST_F(RemovalOnDisk, UsersOwnMovesFollowLinksOnTheWayButMoveALinkedBundleAsALink) {
  struct Row {
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, made in order
    std::string home;
    std::string item;
    const char* why;
  };
  const std::string r = test::home;
  const Row rows[] = {
      {{{r + "/h", r + "/var/home/h"}}, r + "/h", r + "/h/Downloads/Quellmoor.app", "home reached through a link"},
      {{{r + "/.local/share", r + "/data/share"}}, r, r + "/Downloads/Quellmoor.app", "linked ~/.local/share"},
      {{{r + "/.local/share/Trash", r + "/bin-of-mine"}}, r, r + "/Downloads/Quellmoor.app", "linked Trash"},
      {{{r + "/Library", r + "/lib"}}, r, r + "/Library/Caches/org.quellmoor.portal", "linked ~/Library"},
      {{{r + "/Downloads/Quellmoor.app", r + "/Real/Quellmoor.app"}},
       r,
       r + "/Downloads/Quellmoor.app",
       "the bundle itself is a link"},
  };
  for (const auto& row : rows) {
    for (const auto& [link, target] : row.links) {
      // The target comes first, then the folder that will hold the link, which has to exist for
      // the link to be made. The bundle is written afterwards through the finished links, so its
      // files really lie at the target.
      test::makeFolders(target);
      test::makeFolders(std::filesystem::path(link).parent_path());
      std::filesystem::create_directory_symlink(target, link);
    }
    test::makeBundle(row.item, "org.quellmoor.portal", "1");  // through the links
    LinuxRemovalSettings settings = settingsFor();
    // Built from the row's home as the user spells it, so the expected destinations contain the
    // link, not the place it leads to.
    settings.folders = UserFolders::fromEnvironment(row.home);
    LinuxRemoval user{settings};
    std::string trash = settings.folders.trash();
    std::string name = UninstallPolicy::lastComponent(row.item);
    EXPECT_EQ(user.moveToTrash(row.item), TrashResult(TrashMoved{trash + "/files/" + name})) << row.why;
    EXPECT_FALSE(test::exists(row.item)) << row.why;
    EXPECT_TRUE(test::exists(trash + "/files/" + name)) << row.why;
    // 18 is the length of "[Trash Info]\nPath=", 13 characters with the line break and 5 more.
    // Adding the item's plain length is enough because these paths hold no character that
    // percent-encoding would lengthen.
    EXPECT_EQ(test::readText(trash + "/info/" + name + ".trashinfo").substr(0, 18 + row.item.size()),
              "[Trash Info]\nPath=" + UninstallPolicy::percentEncodedPath(row.item))
        << row.why;
    // Had the move followed the link, the real bundle would be in the trash and the link would be
    // left pointing at nothing.
    if (std::string(row.why) == "the bundle itself is a link") {
      EXPECT_TRUE(std::filesystem::is_symlink(trash + "/files/" + name)) << "the link moved";
      EXPECT_TRUE(test::exists(r + "/Real/Quellmoor.app/Contents/Info.plist")) << "its target stayed";
    }
    // The rows reuse the same names under one home, so a link left from one row would change the
    // next.
    test::clearScratch();
  }
}

TEST_F(RemovalOnDisk, ReadOnlyVolumeIsNotMovedAndNeverAsksForAnAdministrator) {
  struct Row {
    std::string folder;
    bool bind;  // a read-only view of a writable file system, or a read-only one
    const char* why;
  };
  const Row rows[] = {
      {"/Applications/Volume", false, "read-only file system"},
      {test::home + "/Mounted", true, "read-only bind mount"},
  };
  removal.moveToTrash(test::home + "/Missing.app");  // creates the trash folders with full rights
  for (const auto& row : rows) {
    std::string bundle = row.folder + "/Quellmoor.app";
    test::makeFolders(row.folder);
    if (row.bind) {
      test::makeBundle(test::home + "/Source/Quellmoor.app", "org.quellmoor.portal", "1");
      // A bind mount ignores the read-only flag when it is first made, so it takes the second,
      // remounting call to set it. The folder behind it stays writable.
      ASSERT_EQ(::mount((test::home + "/Source").c_str(), row.folder.c_str(), nullptr, MS_BIND, nullptr), 0);
      ASSERT_EQ(::mount(nullptr, row.folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
      // Mounted writable, filled and only then switched to read-only, since the bundle could not
      // be created afterwards.
      ASSERT_EQ(::mount("tmpfs", row.folder.c_str(), "tmpfs", 0, "size=1m"), 0);
      test::makeBundle(bundle, "org.quellmoor.portal", "1");
      ASSERT_EQ(::mount(nullptr, row.folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // Tried with root's rights and without them. Neither can change a read-only volume, so even
    // the attempt without rights must report a plain failure and not suggest an administrator, who
    // could do no better.
    for (bool asUser : {false, true}) {
      // The optional limits the reduced rights to a single pass of the loop.
      std::optional<test::WithoutFileOverride> user;
      if (asUser) user.emplace();
      EXPECT_EQ(removal.moveToTrash(bundle), TrashResult(TrashNotMoved{})) << row.why << (asUser ? " (as a user)" : "");
    }
    EXPECT_TRUE(test::exists(bundle + "/Contents/Info.plist")) << row.why;
    EXPECT_TRUE(std::filesystem::is_empty(test::trash + "/files")) << row.why;
    EXPECT_TRUE(std::filesystem::is_empty(test::trash + "/info")) << row.why;
    ::umount2(row.folder.c_str(), MNT_DETACH);
  }
}

// The trash already holds both base names, so numbering starts at 2. Two of the sources share a
// name, and the second must get 3 although the first has not moved yet when the names are chosen:
// names handed out within one request count as taken too.
TEST_F(RemovalOnDisk, AdministratorMoveNamesDestinationsAfterWhatTheTrashHolds) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  test::makeBundle("/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle("/Applications/Quellmoor Admin.app", "org.quellmoor.admin", "2");
  test::makeBundle(test::trash + "/files/Quellmoor.app", "org.quellmoor.portal", "0");
  test::makeBundle(test::trash + "/files/Quellmoor Admin.app", "org.quellmoor.admin", "0");
  ::chmod("/Applications", 0555);
  std::map<std::string, std::string> moved;
  {
    // The rights are put aside for this call alone; reading and restoring the folders afterwards
    // needs them again.
    test::WithoutFileOverride asUser;
    moved = removal.moveToTrashAsAdministrator(
        {"/Applications/Quellmoor.app", "/Applications/Old/Quellmoor.app", "/Applications/Quellmoor Admin.app"});
  }
  ::chmod("/Applications", 0755);
  EXPECT_EQ(moved, (std::map<std::string, std::string>{
                       {"/Applications/Quellmoor.app", test::trash + "/files/Quellmoor 2.app"},
                       {"/Applications/Old/Quellmoor.app", test::trash + "/files/Quellmoor 3.app"},
                       {"/Applications/Quellmoor Admin.app", test::trash + "/files/Quellmoor Admin 2.app"}}));
  EXPECT_TRUE(test::exists(test::trash + "/info/Quellmoor 3.app.trashinfo"));
  struct stat info {};
  ASSERT_EQ(::stat((test::trash + "/files/Quellmoor 2.app/Contents/Info.plist").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(RemovalOnDisk, AdministratorMoveThatIsCancelledOrCannotStartMovesNothing) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  EXPECT_TRUE(removal.moveToTrashAsAdministrator({}).empty());
  // /bin/false starts, moves nothing and exits with a failure, as a dismissed prompt would. The
  // next command cannot be started at all. Both must give an empty map, which the caller reads as
  // no path moved.
  LinuxRemoval cancelled{settingsFor({"/bin/false"})};
  EXPECT_TRUE(cancelled.moveToTrashAsAdministrator({"/Applications/Quellmoor.app"}).empty());
  LinuxRemoval missing{settingsFor({"/nonexistent/pkexec"})};
  EXPECT_TRUE(missing.moveToTrashAsAdministrator({"/Applications/Quellmoor.app"}).empty());
  EXPECT_TRUE(test::exists("/Applications/Quellmoor.app"));
}

// Calls the helper with arguments that LinuxRemoval would not send. It runs with more rights than
// its caller, so it has to do its own refusing and cannot lean on checks made before it was
// started.
TEST_F(RemovalOnDisk, HelperRefusesAnythingButBundlesIntoTheUsersTrash) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  test::makeFolders("/Applications/Plain.app");
  test::makeBundle("/Applications/Real/Inner.app", "org.quellmoor.portal", "2");
  std::filesystem::create_directory_symlink("/Applications/Real", "/Applications/Link");
  std::filesystem::create_directory_symlink("/Applications/Quellmoor.app", "/Applications/Alias.app");
  test::makeBundle("/etc-like/Secret.app", "x", "1");
  // A proper trash is in place, so a refusal below comes from what is wrong in the row and not
  // from a missing folder. Other/Trash has the right shape but is a second trash, and Open/Trash
  // has a files folder that anyone may write to.
  ASSERT_TRUE(ensureTrashFolders(test::trash));
  test::makeFolders(test::home + "/Other/Trash/files");
  test::makeFolders(test::home + "/Other/Trash/info");
  test::makeFolders(test::home + "/Open/Trash/files");
  test::makeFolders(test::home + "/Open/Trash/info");
  ::chmod((test::home + "/Open/Trash/files").c_str(), 0777);
  const std::string uid = std::to_string(::getuid());
  const std::string date = "2025-03-01T10:30:00";
  const std::string files = test::trash + "/files/";
  struct Row {
    std::vector<std::string> args;
    int status;  // 2: the whole call refused; 1: the pair refused
    const char* reason;
  };
  // Status 2 goes with faults that spoil the whole call: the user id, the date, a source left
  // without a partner, or an unacceptable trash. Status 1 goes with faults of a single pair. In
  // the last row both pairs fail on their own, the first because Plain.app has no Contents, the
  // second because it names another trash than the first.
  const Row rows[] = {
      {{uid, date, "/Applications/Plain.app", files + "Plain.app"}, 1, "folder without Contents"},
      {{uid, date, "/Applications/Link/Inner.app", files + "Inner.app"}, 1, "symlink on the way"},
      {{uid, date, "/Applications/Alias.app", files + "Alias.app"}, 1, "source is a symlink"},
      {{uid, date, "/etc-like/Secret.app", files + "Secret.app"}, 1, "source outside Applications and home"},
      {{uid, date, "/Applications/Quellmoor.app", "/tmp/Quellmoor.app"}, 2, "destination outside the trash"},
      {{uid, date, "/Applications/Quellmoor.app", test::home + "/Quellmoor.app"}, 2, "destination in the home"},
      {{uid, date, "/Applications/Quellmoor.app", files + "../files/Quellmoor.app"}, 2, "dot-dot destination"},
      {{uid, date, "/Applications/Quellmoor.app", files + ".hidden.app"}, 1, "hidden name"},
      {{uid, date, "/Applications/Quellmoor.app", files + "Quellmoor"}, 1, "name without .app"},
      {{uid, date, "/Applications/Quellmoor.app", test::home + "/Open/Trash/files/Quellmoor.app"},
       2,
       "trash others may write to"},
      {{"1x", date, "/Applications/Quellmoor.app", files + "Quellmoor.app"}, 2, "user id not a number"},
      {{uid, date, "/Applications/Quellmoor.app"}, 2, "source without destination"},
      {{uid, "2025-03-01 10:30:00", "/Applications/Quellmoor.app", files + "Quellmoor.app"},
       2,
       "deletion date not in the record's format"},
      {{uid, "2025-02-30T10:30:00", "/Applications/Quellmoor.app", files + "Quellmoor.app"},
       2,
       "deletion date out of range"},
      {{uid, date + "\nPath=/etc", "/Applications/Quellmoor.app", files + "Quellmoor.app"},
       2,
       "deletion date carrying another record line"},
      {{uid, date, "/Applications/Plain.app", files + "Plain.app", "/Applications/Quellmoor.app",
        test::home + "/Other/Trash/files/Quellmoor.app"},
       1,
       "a pair for another trash"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> argv{helper};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(test::runProgram(argv), row.status) << row.reason;
    // Checked after each row, because one bundle serves as the source for many of them: if a row
    // let it go, the rows after it would be refused for a missing source and prove nothing.
    EXPECT_TRUE(std::filesystem::is_empty(test::trash + "/files")) << row.reason;
    EXPECT_TRUE(std::filesystem::is_empty(test::home + "/Other/Trash/files")) << row.reason;
    EXPECT_TRUE(test::exists("/Applications/Quellmoor.app")) << row.reason;
  }
  // These arguments are in order, but the name is now taken in the trash. The helper refuses the
  // pair and does not pick another name, as choosing free names is left to its caller.
  test::makeBundle(files + "Quellmoor.app", "old", "0");
  EXPECT_EQ(test::runProgram({helper, uid, date, "/Applications/Quellmoor.app", files + "Quellmoor.app"}), 1)
      << "never overwrites";
  EXPECT_TRUE(test::exists("/Applications/Quellmoor.app"));
}

// lstat gives the owner of a link itself, not of what it points at, which the ownership tests
// depend on. A path that is not there gives the largest id, so a missing file fails a comparison
// with a real owner.
uid_t ownerOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// An ordinary account to give moved items to, with its home in the scratch
// root; none when the system has no such account.
std::optional<Owner> otherUser(std::string& home) {
  struct passwd* user = ::getpwnam("nobody");
  // The tests delete this home when they are done, so a home that already exists, or the root
  // folder, is turned down. `home` is set only when an owner is returned.
  if (user == nullptr || user->pw_uid == 0 || user->pw_dir == nullptr || user->pw_dir[0] != '/' ||
      std::string(user->pw_dir) == "/" || test::exists(user->pw_dir)) {
    return std::nullopt;
  }
  home = user->pw_dir;
  return Owner{user->pw_uid, user->pw_gid};
}

// Plants links inside a bundle that lead out of it, then checks who owns what after the helper has
// handed the bundle over. The two rows take the two ways a move can go, since a rename keeps the
// same files and a copy makes new ones.
TEST_F(RemovalOnDisk, HelperGivesTheBundleToTheUserButNeverWhatItsLinksPointAt) {
  std::string userHome;
  auto user = otherUser(userHome);
  if (!user) GTEST_SKIP() << "no unused home of an ordinary account to work in";
  const std::string trash = userHome + "/.local/share/Trash";
  struct Row {
    std::string source;
    std::string outside;  // a file on the bundle's file system, linked into it
    bool copied;
    const char* reason;
  };
  const Row rows[] = {
      {userHome + "/Locked/Quellmoor.app", userHome + "/outside.txt", false, "renamed on one file system"},
      {"/Applications/Quellmoor.app", "/Applications/outside.txt", true, "copied across file systems"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(ensureTrashFolders(trash));
    // Made by root, the folders are handed to the account so that they form its own trash. The
    // empty string stands for the trash folder itself.
    for (const char* folder : {"", "/files", "/info"})
      ASSERT_EQ(::chown((trash + folder).c_str(), user->uid, user->gid), 0);
    test::makeBundle(row.source, "org.quellmoor.portal", "2");
    test::writeFile("/Applications/secret.txt", "root's");
    test::writeFile(row.outside, "also root's");
    // Two symbolic links, to a file and to a folder of root's. A change of owner that followed
    // them would give both away.
    std::filesystem::create_symlink("/Applications/secret.txt", row.source + "/Contents/Resources/link");
    std::filesystem::create_symlink("/Applications", row.source + "/Contents/Resources/folder-link");
    // A hard link has to stay on one file system, hence a different outside file in each row. It
    // is a second name for the same file, so changing its owner changes the outside file as well.
    std::filesystem::create_hard_link(row.outside, row.source + "/Contents/Resources/hard");
    const std::string moved = trash + "/files/Quellmoor.app";
    EXPECT_EQ(test::runProgram({helper, std::to_string(user->uid), "2025-03-01T10:30:00", row.source, moved}), 0)
        << row.reason;
    EXPECT_FALSE(test::exists(row.source)) << row.reason;
    for (const char* item :
         {"", "/Contents", "/Contents/Info.plist", "/Contents/Resources/link", "/Contents/Resources/folder-link"}) {
      EXPECT_EQ(ownerOf(moved + item), user->uid) << row.reason << ": " << item;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(moved + "/Contents/Resources/link")) << row.reason;
    EXPECT_EQ(ownerOf(trash + "/info/Quellmoor.app.trashinfo"), user->uid) << row.reason;
    EXPECT_EQ(ownerOf("/Applications/secret.txt"), 0u) << row.reason << ": a link's target keeps its owner";
    EXPECT_EQ(ownerOf("/Applications"), 0u) << row.reason << ": a link's target folder keeps its owner";
    EXPECT_EQ(ownerOf(row.outside), 0u) << row.reason << ": a linked file keeps its owner";
    // After a rename this is still the file that the outside name refers to, so it has to stay
    // root's. After a copy it is a separate file, which can be given away without touching the
    // outside one.
    EXPECT_EQ(ownerOf(moved + "/Contents/Resources/hard"), row.copied ? user->uid : 0u)
        << row.reason << ": given only as a copy of its own";
    std::filesystem::remove_all(userHome);
    test::clearScratch();
  }
}

// Sends five pairs in a single call, good and bad mixed, to show that each is judged by itself.
// What changes hands inside a moved bundle depends on who owned each file before the move.
TEST_F(RemovalOnDisk, HelperMovesOnlyThePracticesAppsAndGivesOnlyWhatWasTheirs) {
  std::string userHome;
  auto user = otherUser(userHome);
  if (!user) GTEST_SKIP() << "no unused home of an ordinary account to work in";
  const std::string trash = userHome + "/.local/share/Trash";
  ASSERT_TRUE(ensureTrashFolders(trash));
  for (const char* folder : {"", "/files", "/info"})
    ASSERT_EQ(::chown((trash + folder).c_str(), user->uid, user->gid), 0);
  // An id that is neither root's nor the user's, to mark files of a third account.
  const uid_t stranger = user->uid + 1000;
  // The user's own bundle, locked, with a root-only file the user renamed into it.
  const std::string locked = userHome + "/Locked/Quellmoor.app";
  test::makeBundle(locked, "org.quellmoor.portal", "1");
  test::writeFile(locked + "/Contents/Resources/root-only", "root's secret");
  ::chmod((locked + "/Contents/Resources/root-only").c_str(), 0600);
  // The root-only file is left out of this list on purpose: it is the one item in the bundle that
  // does not belong to the user.
  for (const char* item : {"", "/Contents", "/Contents/Info.plist", "/Contents/MacOS", "/Contents/Resources"}) {
    ASSERT_EQ(::chown((locked + item).c_str(), user->uid, user->gid), 0);
  }
  ::chown((userHome + "/Locked").c_str(), user->uid, user->gid);
  ::chmod((userHome + "/Locked").c_str(), 0555);
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  test::writeFile("/Applications/Quellmoor.app/Contents/Resources/theirs", "another account's");
  ::chown("/Applications/Quellmoor.app/Contents/Resources/theirs", stranger, stranger);
  test::makeBundle("/Applications/Vendor.app", "com.vendor.tool", "5");
  test::makeBundle("/Applications/Stranger.app", "org.quellmoor.admin", "1");
  ::chown("/Applications/Stranger.app", stranger, stranger);
  // The folder name matches a practice app while the bundle id does not, so the outcome shows that
  // the id decides.
  test::makeBundle("/Applications/Renamed/Quellmoor.app", "com.vendor.tool", "5");
  struct Row {
    std::string source;
    bool moves;
    const char* why;
  };
  const Row rows[] = {
      {"/Applications/Vendor.app", false, "another vendor's bundle"},
      {locked, true, "the user's locked practice bundle"},
      {"/Applications/Stranger.app", false, "a bundle of another account"},
      {"/Applications/Renamed/Quellmoor.app", false, "another vendor's bundle under a practice name"},
      {"/Applications/Quellmoor.app", true, "the installer's practice bundle"},
  };
  // The helper, the user id and the date take places 0 to 2, so the pair of row i has its source
  // at 3 + 2i and its destination at 4 + 2i.
  std::vector<std::string> argv{helper, std::to_string(user->uid), "2025-03-01T10:30:00"};
  for (const auto& row : rows) {
    argv.push_back(row.source);
    // With the source already added, argv.size() equals the place the destination will take: 4 for
    // the first row, then 6, 8, 10 and 12. Used in the name, it keeps the three bundles called
    // Quellmoor apart in the trash.
    argv.push_back(trash + "/files/" + UninstallPolicy::withoutExtension(UninstallPolicy::lastComponent(row.source)) +
                   " " + std::to_string(argv.size()) + ".app");
  }
  // One refused pair is enough for status 1, even though two other pairs do move. The status alone
  // therefore does not say what happened, and the loop below looks at each path.
  EXPECT_EQ(test::runProgram(argv), 1) << "some pairs refused";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string& moved = argv[4 + 2 * i];
    EXPECT_EQ(test::exists(rows[i].source), !rows[i].moves) << rows[i].why << ": each pair on its own";
    EXPECT_EQ(test::exists(moved), rows[i].moves) << rows[i].why;
    if (rows[i].moves) {
      EXPECT_EQ(ownerOf(moved + "/Contents/Info.plist"), user->uid) << rows[i].why;
    }
  }
  // The two rows that move are 1 and 4, whose destinations are at 4 + 2 = 6 and 4 + 8 = 12.
  const std::string lockedMoved = argv[6], installedMoved = argv[12];
  // This bundle belonged to the user, so only the user's own files in it are theirs to keep; a
  // file of root's that lay among them must not become readable through the move.
  EXPECT_EQ(ownerOf(lockedMoved + "/Contents/Resources/root-only"), 0u)
      << "a root file that was not root's to begin with in that bundle stays root's";
  EXPECT_EQ(ownerOf(installedMoved + "/Contents/Resources/theirs"), stranger)
      << "another account's file keeps its owner";
  // This folder was root's, like the bundle around it, so it goes to the user along with the
  // bundle.
  EXPECT_EQ(ownerOf(installedMoved + "/Contents/Resources"), user->uid);
  ::chmod((userHome + "/Locked").c_str(), 0755);
  std::filesystem::remove_all(userHome);
}

// The caller looks at each bundle before it asks, so that nobody types a password for a move the
// helper is bound to refuse. A mixed request is cut down to the pairs worth asking for.
TEST_F(RemovalOnDisk, AdministratorIsNotAskedForMovesTheHelperWouldRefuse) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  test::makeBundle("/Applications/Vendor.app", "com.vendor.tool", "5");
  test::makeBundle("/Applications/.real/Quellmoor Admin.app", "org.quellmoor.admin", "2");
  std::filesystem::create_directory_symlink("/Applications/.real/Quellmoor Admin.app",
                                            "/Applications/Quellmoor Admin.app");
  test::makeFolders("/Applications/Empty.app");
  const std::string asked = test::home + "/asked";
  // Records what it was asked to do, in place of pkexec and the helper.
  LinuxRemoval recording{settingsFor({"/bin/sh", "-c", "printf '%s\\n' \"$@\" > " + asked, "sh"})};
  struct Row {
    std::vector<std::string> paths;
    std::vector<std::string> passed;  // the pairs' sources the helper is asked to move
    const char* why;
  };
  const Row rows[] = {
      {{"/Applications/Vendor.app"}, {}, "another vendor's bundle"},
      {{"/Applications/Quellmoor Admin.app"}, {}, "a bundle that is a link"},
      {{"/Applications/Empty.app"}, {}, "a folder without an Info.plist"},
      {{"/Applications/Missing.app"}, {}, "nothing there"},
      {{"/Applications/Vendor.app", "/Applications/Quellmoor.app"},
       {"/Applications/Quellmoor.app"},
       "only the pair the helper would take"},
  };
  for (const auto& row : rows) {
    ::unlink(asked.c_str());
    // Empty even when the command ran and ended well, because the shell moved nothing: a path is
    // reported as moved only if the move took place.
    EXPECT_TRUE(recording.moveToTrashAsAdministrator(row.paths).empty()) << row.why;
    if (row.passed.empty()) {
      EXPECT_FALSE(test::exists(asked)) << row.why << ": no password prompt";
      continue;
    }
    // The arguments in the order the helper expects them: user id, deletion date, then source and
    // destination for each pair. The trash is empty here, so the destination keeps the plain name.
    std::string expected =
        std::to_string(::getuid()) + "\n" + trashDeletionDate(std::chrono::system_clock::to_time_t(fixedNow)) + "\n";
    for (const auto& source : row.passed)
      expected += source + "\n" + test::trash + "/files/" + UninstallPolicy::lastComponent(source) + "\n";
    EXPECT_EQ(test::readText(asked), expected) << row.why;
  }
}

TEST_F(RemovalOnDisk, AdministratorMoveRecordsTheDeletionDateInTheUsersZone) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2");
  // The value is copied because setenv may leave the old pointer dangling. `saved` is used
  // afterwards only to tell whether the variable was set at all, since an unset zone and an empty
  // one are restored differently.
  const char* saved = std::getenv("TZ");
  std::string before = saved != nullptr ? saved : "";
  ::setenv("TZ", "QLM-5", 1);  // five hours east of UTC, needing no zone files
  ::tzset();
  // pkexec clears TZ before it starts the helper.
  LinuxRemoval removalWithoutZone{settingsFor({"/usr/bin/env", "-u", "TZ", helper})};
  auto moved = removalWithoutZone.moveToTrashAsAdministrator({"/Applications/Quellmoor.app"});
  // Has to be worked out before the zone is put back, as it uses the zone in force at the time of
  // the call.
  std::string expected = trashDeletionDate(std::chrono::system_clock::to_time_t(fixedNow));
  // The zone is restored before the first ASSERT, which leaves the test when it fails and would
  // otherwise hand the changed zone on to later tests.
  if (saved != nullptr) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  ASSERT_EQ(moved.size(), 1u);
  // The fixed clock stands at 09:30 UTC, and five hours east of it that is 14:30. In a TZ value a
  // minus sign means east.
  EXPECT_EQ(expected, "2025-03-01T14:30:00");
  EXPECT_NE(test::readText(test::trash + "/info/Quellmoor.app.trashinfo").find("\nDeletionDate=" + expected + "\n"),
            std::string::npos);
}

// Between the check of a bundle and its move another folder may take its name. The request
// therefore carries the opened bundle beside the name, and ownership may pass only if the two are
// still the same thing.
TEST_F(RemovalOnDisk, TrashMoverGivesAwayOnlyTheItemThatWasChecked) {
  const Owner user{65534, 65534};
  struct Row {
    std::string folder;
    TrashMove outcome;
    bool swappedInMoved;
    const char* reason;
  };
  // On one file system the swapped folder does reach the trash, but the result says `replaced` and
  // its files stay root's. Across file systems the move fails, with no item and no record left in
  // the trash.
  const Row rows[] = {
      {test::home + "/Swap", TrashMove::replaced, true, "renamed: what moved is not given away"},
      {"/Applications/Swap", TrashMove::failed, false, "copied: nothing is copied"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(ensureTrashFolders(test::trash));
    test::makeBundle(row.folder + "/Quellmoor.app", "org.quellmoor.portal", "2");
    Folder parent(row.folder);
    // The descriptor holds on to the folder itself, not to its name, so after the renames below it
    // refers to Kept.app.
    Folder checked(parent.fd(), "Quellmoor.app");
    ASSERT_TRUE(checked.isOpen()) << row.reason;
    // Swapped after the check: the checked bundle steps aside and another folder takes its name.
    std::filesystem::rename(row.folder + "/Quellmoor.app", row.folder + "/Kept.app");
    test::writeFile(row.folder + "/Quellmoor.app/Contents/other", "x");
    Folder files(test::trash + "/files");
    Folder info(test::trash + "/info");
    TrashMoveRequest request{&parent,     "Quellmoor.app", row.folder + "/Quellmoor.app", &files,
                             &info,       "Quellmoor.app", "2025-03-01T09:30:00",         user,
                             checked.fd()};
    EXPECT_EQ(moveIntoTrash(request), row.outcome) << row.reason;
    EXPECT_EQ(test::exists(test::trash + "/files/Quellmoor.app"), row.swappedInMoved) << row.reason;
    if (row.swappedInMoved) {
      EXPECT_EQ(ownerOf(test::trash + "/files/Quellmoor.app"), 0u) << row.reason;
      EXPECT_EQ(ownerOf(test::trash + "/files/Quellmoor.app/Contents/other"), 0u) << row.reason;
    } else {
      EXPECT_TRUE(test::exists(row.folder + "/Quellmoor.app/Contents/other")) << row.reason;
      EXPECT_FALSE(test::exists(test::trash + "/info/Quellmoor.app.trashinfo")) << row.reason;
    }
    EXPECT_EQ(ownerOf(row.folder + "/Kept.app/Contents/Info.plist"), 0u) << row.reason;
    // Takes the opened item away while the request still names an owner. With nothing to compare
    // against, the move has to fail instead of giving away whatever now has that name.
    request.sourceItem = -1;
    request.name = "Other.app";
    EXPECT_EQ(moveIntoTrash(request), TrashMove::failed) << row.reason << ": an owner needs the checked item";
    test::clearScratch();
  }
}

// A move across file systems copies first and deletes afterwards, so it can stop halfway through
// deleting. Here the folder Locked can be read and copied, but its entry cannot be removed once
// the rights are put aside.
TEST_F(RemovalOnDisk, MoveAcrossFileSystemsKeepsTheTrashCopyWhenTheOriginalCannotAllGo) {
  const std::string source = "/Applications/Part.app";
  test::makeBundle(source, "org.quellmoor.portal", "1");
  test::writeFile(source + "/Contents/Locked/kept.txt", "k");
  ::chmod((source + "/Contents/Locked").c_str(), 0555);
  removal.moveToTrash(test::home + "/Missing.app");  // creates the trash folders with full rights
  TrashResult result;
  {
    test::WithoutFileOverride asUser;
    ASSERT_TRUE(asUser.active());
    result = removal.moveToTrash(source);
  }
  // Reported as not moved because the original is still partly there. The copy must stay all the
  // same: Info.plist is already gone from the original, and dropping the copy would lose it for
  // good.
  EXPECT_EQ(result, TrashResult(TrashNotMoved{}));
  EXPECT_FALSE(test::exists(source + "/Contents/Info.plist")) << "part of the original went";
  EXPECT_TRUE(test::exists(source + "/Contents/Locked/kept.txt"));
  EXPECT_EQ(test::readText(test::trash + "/files/Part.app/Contents/Locked/kept.txt"), "k")
      << "the whole copy stays in the Trash";
  EXPECT_TRUE(test::exists(test::trash + "/files/Part.app/Contents/Info.plist"));
  EXPECT_TRUE(test::exists(test::trash + "/info/Part.app.trashinfo")) << "and can be put back";
}

// Goes through three cases with one list of chosen copies: nothing running, a running program
// whose id the removal code does not deal with, and a copy that takes its time to quit. The time
// spent shows whether the call waited and for how long.
TEST_F(RemovalOnDisk, QuitReturnsAtOnceWhenNothingIsOpenAndWhenACopyQuits) {
  std::vector<Copy> chosen{{"/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1", ""},
                           {test::home + "/Web.app", "com.google.Chrome.app.x", "1", ""}};
  test::makeBundle(chosen[0].path, chosen[0].bundleID, "1");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(removal.quitOpenCopies(chosen).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "no wait without open copies";

  pid_t web = startInside(chosen[1].path, "/bin/sleep", {"30"});
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(removal.quitOpenCopies(chosen).empty()) << "copies outside the app table are never asked";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  // Signal 0 delivers nothing; it only asks whether the process is still there.
  EXPECT_EQ(::kill(web, 0), 0) << "still running";
  stop(web);

  pid_t slow =
      startInside(chosen[0].path, "/bin/bash", {"-c", "trap 'sleep 1; exit 0' TERM; while :; do sleep 0.1; done"});
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(removal.quitOpenCopies(chosen).empty());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GT(waited, 900ms);
  EXPECT_LT(waited, 4s) << "the run goes on once the copy quit, not after the whole wait";
  stop(slow);
}

// The program runs from the real folder while the chosen copy is named by its linked path.
// Comparing the two as text would find nothing, so the link has to be resolved, whether it is the
// bundle or a folder above it.
TEST_F(RemovalOnDisk, CopyReachedThroughALinkIsAskedToQuit) {
  struct Row {
    std::string link, target, copy, running;
    const char* why;
  };
  const Row rows[] = {
      {"/Applications/Quellmoor.app", "/Applications/.real/Quellmoor.app", "/Applications/Quellmoor.app",
       "/Applications/.real/Quellmoor.app", "the bundle is a link"},
      {test::home + "/Apps", test::home + "/.store/apps", test::home + "/Apps/Quellmoor.app",
       test::home + "/.store/apps/Quellmoor.app", "a folder on the way is a link"},
  };
  for (const auto& row : rows) {
    test::makeBundle(row.running, "org.quellmoor.portal", "1");
    test::makeFolders(std::filesystem::path(row.link).parent_path());
    std::filesystem::create_directory_symlink(row.target, row.link);
    pid_t copy = startInside(row.running, "/bin/bash", {"-c", "trap 'exit 7' TERM; while :; do sleep 0.1; done"});
    EXPECT_TRUE(removal.quitOpenCopies({{row.copy, "org.quellmoor.portal", "1", ""}}).empty()) << row.why;
    int status = 0;
    // With WNOHANG this returns 0 for a program still running, so it also checks that the copy had
    // ended by the time quitOpenCopies returned.
    EXPECT_EQ(::waitpid(copy, &status, WNOHANG), copy) << row.why << ": it quit";
    // Only the TERM trap exits with 7. A copy that had been killed outright would not count as
    // having exited at all.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << row.why << ": asked politely";
    stop(copy);
    test::clearScratch();
  }
}

TEST_F(RemovalOnDisk, ForgetRemovesOnlyDesktopFilesStartingThatBundle) {
  const std::string apps = test::home + "/.local/share/applications/";
  test::writeFile(apps + "quellmoor-old.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/Applications/Old/Quellmoor.app/Contents/"
                  "MacOS/Quellmoor\" %u\n");
  // Its Exec names another program, so this one, which also lies in a subfolder, can be found only
  // through TryExec.
  test::writeFile(apps + "vendor/quellmoor-try.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=run-it\nTryExec=/Applications/Old/"
                  "Quellmoor.app/Contents/MacOS/Quellmoor\n");
  test::writeFile(apps + "quellmoor-new.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Quellmoor.app/Contents/MacOS/Q\n");
  // The bundle's path is a prefix of this one as text, "Quellmoor.app" against "Quellmoor.apps". A
  // match has to end at a path separator for the entry to survive.
  test::writeFile(apps + "lookalike.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Old/Quellmoor.apps/x\n");
  test::writeFile(apps + "quellmoor-percent.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/Applications/50%%/Quellmoor.app/Contents/"
                  "MacOS/Q\" --dock-place=journal\n");
  removal.forget("/Applications/50%/Quellmoor.app");
  EXPECT_FALSE(test::exists(apps + "quellmoor-percent.desktop")) << "%% in Exec is one %";
  removal.forget("/Applications/Old/Quellmoor.app");
  EXPECT_FALSE(test::exists(apps + "quellmoor-old.desktop"));
  EXPECT_FALSE(test::exists(apps + "vendor/quellmoor-try.desktop"));
  EXPECT_TRUE(test::exists(apps + "quellmoor-new.desktop"));
  EXPECT_TRUE(test::exists(apps + "lookalike.desktop"));
}

// Autostart entries lie under the configuration folder, apart from the application entries, so
// forget() has to look in both places. The portal's entry is named after the bundle id, yet it is
// the path in Exec that ties it to one copy.
TEST_F(RemovalOnDisk, ForgetRemovesTheAutostartEntryOfThatBundleOnly) {
  const std::string autostart = settingsFor().folders.configHome + "/autostart/";
  test::writeFile(autostart + "org.quellmoor.portal.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quellmoor\nExec=\"/Applications/Old/Quellmoor.app/"
                  "Contents/MacOS/quellmoor\"\nX-GNOME-Autostart-enabled=true\n");
  test::writeFile(autostart + "org.quellmoor.admin.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quellmoor Admin\nExec=\"/Applications/Quellmoor "
                  "Admin.app/Contents/MacOS/quellmoor-admin\"\n");
  test::writeFile(autostart + "other.desktop", "[Desktop Entry]\nType=Application\nName=O\nExec=/usr/bin/other\n");
  removal.forget("/Applications/Old/Quellmoor.app");
  EXPECT_FALSE(test::exists(autostart + "org.quellmoor.portal.desktop")) << "it would start a removed copy";
  EXPECT_TRUE(test::exists(autostart + "org.quellmoor.admin.desktop")) << "another bundle's entry stays";
  EXPECT_TRUE(test::exists(autostart + "other.desktop"));
}

// The schema must be installed before this is called, since g_settings_new ends the whole process
// when it is missing.
void setFavourites(const std::vector<const char*>& ids) {
  GSettings* settings = g_settings_new("org.gnome.shell");
  // g_settings_set_strv reads up to a null pointer, which is added to a copy of the list.
  std::vector<const char*> values = ids;
  values.push_back(nullptr);
  g_settings_set_strv(settings, "favorite-apps", values.data());
  g_object_unref(settings);
}

// A favourite whose desktop file is a FIFO is read as no file, not waited on.
TEST_F(RemovalOnDisk, AFavouriteThatIsNoRegularFileIsPassedOver) {
  ASSERT_TRUE(test::installShellSchema());
  const std::string apps = test::home + "/.local/share/applications/";
  test::makeFolders(apps);
  ASSERT_EQ(::mkfifo((apps + "q-fifo.desktop").c_str(), 0600), 0);
  test::writeFile(apps + "q-old.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Old/"
                                          "Quellmoor.app/Contents/MacOS/Quellmoor\n");
  setFavourites({"q-fifo.desktop", "q-old.desktop"});
  EXPECT_EQ(removal.takeDockTiles({"/Applications/Old/Quellmoor.app"}), 1);
  EXPECT_EQ(favourites(), (std::vector<std::string>{"q-fifo.desktop"}));
}

TEST_F(RemovalOnDisk, DockTilesOfRemovedCopiesGoAndTheOthersKeepTheirOrder) {
  ASSERT_TRUE(test::installShellSchema());
  const std::string apps = test::home + "/.local/share/applications/";
  test::writeFile(apps + "q-old.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Old/"
                                          "Quellmoor.app/Contents/MacOS/Quellmoor\n");
  test::writeFile(apps + "q-old-2.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Old/"
                                            "Quellmoor.app/Contents/MacOS/Quellmoor --second\n");
  test::writeFile(apps + "q-now.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/"
                                          "Quellmoor.app/Contents/MacOS/Quellmoor\n");
  // The two tiles of the old copy are set apart from each other, with others before, between and
  // after them, so a result in the wrong order would show.
  setFavourites({"firefox.desktop", "q-old.desktop", "q-now.desktop", "q-old-2.desktop", "mail.desktop"});
  // Once the desktop files are gone, an id such as q-old.desktop no longer leads to a bundle.
  // takeDockTiles() below must still recognise the tile, so both calls go to the same `removal`
  // object.
  removal.forget("/Applications/Old/Quellmoor.app");  // the desktop files go first, as in a run
  EXPECT_EQ(removal.takeDockTiles({}), 0);
  EXPECT_EQ(removal.takeDockTiles({"/Applications/Other.app"}), 0);
  EXPECT_EQ(favourites().size(), 5u) << "no tile of a removed copy: unchanged";
  // The result counts tiles and not paths. Both tiles belong to the first path; the second, where
  // the bundle went in the trash, adds none.
  EXPECT_EQ(removal.takeDockTiles({"/Applications/Old/Quellmoor.app", test::trash + "/files/Quellmoor.app"}), 2);
  EXPECT_EQ(favourites(), (std::vector<std::string>{"firefox.desktop", "q-now.desktop", "mail.desktop"}));
}

const std::string logFile = test::home + "/Library/Logs/Quellmoor Uninstaller.log";

mode_t modeOf(const std::string& path) {
  struct stat info{};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST_F(RemovalOnDisk, LogIsCreatedWithItsFolderAndThenAppended) {
  EXPECT_FALSE(test::exists(test::home + "/Library/Logs"));
  EXPECT_TRUE(removal.writeLog("found", "/Applications/Quellmoor.app"));
  EXPECT_TRUE(removal.writeLog("trashed", test::home + "/Downloads/Quellmoor.app"));
  EXPECT_EQ(test::readText(logFile), "2025-03-01T09:30:00Z found /Applications/Quellmoor.app\n"
                                     "2025-03-01T09:30:00Z trashed ~/Downloads/Quellmoor.app\n");
  EXPECT_EQ(modeOf(logFile), 0600u) << "the paths it names are the user's own business";
  EXPECT_EQ(logURL("/home/me"), "/home/me/Library/Logs/Quellmoor Uninstaller.log");
}

TEST_F(RemovalOnDisk, AnEarlierLogKeepsItsModeAndIsAppended) {
  test::writeFile(logFile, "earlier\n");
  ::chmod(logFile.c_str(), 0640);
  EXPECT_TRUE(removal.writeLog("found", "/Applications/Quellmoor.app"));
  EXPECT_EQ(test::readText(logFile), "earlier\n2025-03-01T09:30:00Z found /Applications/Quellmoor.app\n");
  EXPECT_EQ(modeOf(logFile), 0640u);
}

// Whatever else stands at the log's name is left as it is, and nothing is
// written through it; the failure is said once on stderr.
TEST_F(RemovalOnDisk, TheLogIsNeverWrittenThroughALinkOrIntoAFileNotOurs) {
  namespace fs = std::filesystem;
  const std::string elsewhere = test::home + "/elsewhere.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to a file elsewhere", [&] { fs::create_symlink(elsewhere, logFile); }},
      {"a link to a missing file", [&] { fs::create_symlink(test::home + "/made-through-link", logFile); }},
      {"a FIFO", [&] { ::mkfifo(logFile.c_str(), 0600); }},
      {"a folder", [&] { test::makeFolders(logFile); }},
      {"a file of another account",
       [&] {
         test::writeFile(logFile, "theirs\n");
         ASSERT_EQ(::chown(logFile.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearScratch();
    test::writeFile(elsewhere, "keep\n");
    test::makeFolders(test::home + "/Library/Logs");
    c.plant();
    LinuxRemoval fresh{settingsFor()};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.writeLog("found", "/Applications/Quellmoor.app"));
    EXPECT_FALSE(fresh.writeLog("trashed", "/Applications/Quellmoor.app"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("[qlm] uninstaller log not written (errno ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(test::readText(elsewhere), "keep\n");
    EXPECT_FALSE(test::exists(test::home + "/made-through-link"));
    if (fs::is_regular_file(fs::symlink_status(logFile))) {
      EXPECT_EQ(test::readText(logFile), "theirs\n");
    }
  }
}

TEST_F(RemovalOnDisk, PlatformDataIsTheAppsXdgFolders) {
  // The paths are worked out from the bundle id alone: nothing has been created, and they are
  // returned all the same. The comparison also fixes their order as configuration, cache, data.
  EXPECT_EQ(removal.platformDataPaths("org.quellmoor.portal"),
            (std::vector<std::string>{"/root/.config/org.quellmoor.portal", "/root/.cache/org.quellmoor.portal",
                                      "/root/.local/share/org.quellmoor.portal"}));
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(UserFolders::fromEnvironment("/root").configHome, "/root/.config") << "relative XDG path ignored";
  ::unsetenv("XDG_CONFIG_HOME");
}

// Runs against a real keyring, so it skips when there is no session bus or when the first item
// cannot be stored. The names under qlm.test keep it away from other entries.
TEST(SecretItems, EveryAccountOfEachServiceIsDeletedUpToEightTimes) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    GTEST_SKIP() << "no session bus (run in scripts/test-session)";
  if (!storeItem("qlm.test.a", "one")) GTEST_SKIP() << "no Secret Service on the session bus";
  ASSERT_TRUE(storeItem("qlm.test.a", "two"));
  ASSERT_TRUE(storeItem("qlm.test.a", "three"));
  ASSERT_TRUE(storeItem("qlm.test.keep", "one"));
  // Ten items against the limit of eight leave 10 - 8 = 2, and the call still reports success.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(storeItem("qlm.test.many", "account" + std::to_string(i)));
  // The middle service has no items at all, which counts as done and does not stop the one after
  // it.
  EXPECT_TRUE(removeSecretItems({"qlm.test.a", "qlm.test.none", "qlm.test.many"}));
  EXPECT_EQ(countItems("qlm.test.a"), 0);
  EXPECT_EQ(countItems("qlm.test.many"), 2) << "eight deletions end the service without a failure";
  EXPECT_EQ(countItems("qlm.test.keep"), 1);
  EXPECT_TRUE(removeSecretItems({}));
  // Clears up what the test left in the keyring; the two remaining items of qlm.test.many are well
  // within the limit of one call.
  removeSecretItems({"qlm.test.keep", "qlm.test.many"});
}

}  // namespace
}  // namespace qlm
