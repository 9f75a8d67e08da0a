// A whole removal through the controller and the Linux backend, without the
// window: real files in a scratch root, a copy that will not quit, a copy
// only an administrator may move, and a real Secret Service.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "tests/fakes.hpp"
#include "tests/scratch_root.hpp"
#include "uninstaller/controller/serial_queue.hpp"
#include "uninstaller/controller/uninstaller_controller.hpp"
#include "uninstaller/linux/linux_discovery.hpp"
#include "uninstaller/linux/linux_removal.hpp"
#include "uninstaller/tests/session_state.hpp"

namespace qlm {
namespace {

using namespace std::chrono_literals;
using test::countItems;
using test::favourites;
using test::storeItem;

// A real background thread; the test thread is the main thread.
class ThreadedQueues final : public TaskQueues {
 public:
  void runInBackground(std::function<void()> work) override { background.run(std::move(work)); }
  void runOnMain(std::function<void()> work) override {
    std::lock_guard lock(mutex);
    main.push_back(std::move(work));
  }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::function<void()> next;
      {
        std::lock_guard lock(mutex);
        if (!main.empty()) {
          next = std::move(main.front());
          main.pop_front();
        }
      }
      if (next) {
        next();
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return true;
  }
  std::mutex mutex;
  std::deque<std::function<void()>> main;
  SerialQueue background;  // last: its thread starts after the rest exists
};

pid_t startStubbornCopy(const std::string& bundle) {
  std::string exe = bundle + "/Contents/MacOS/Quellmoor";
  std::filesystem::copy_file("/bin/sleep", exe);
  ::chmod(exe.c_str(), 0755);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_IGN);  // stays ignored across exec: it will not quit
    ::execl(exe.c_str(), exe.c_str(), "120", nullptr);
    ::_exit(127);
  }
  std::this_thread::sleep_for(100ms);
  return pid;
}

TEST(EndToEnd, OldCopiesGoTheOpenOneStaysAndAdministratorCopyGoesThroughTheHelper) {
  if (!test::scratchRootReady()) GTEST_SKIP() << "needs a private mount namespace (run as root)";
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    GTEST_SKIP() << "no session bus (run in scripts/test-session)";
  // The session's keyring is shared with the app's suites: start from none of the items counted below.
  for (const char* service : {"org.quellmoor.device-grant", "org.quellmoor.staff-device-key.credential",
                              "org.quellmoor.staff-device-key.enclave"})
    secret_password_clear_sync(test::keychainItemSchema(), nullptr, nullptr, "service", service, nullptr);
  if (!storeItem("org.quellmoor.device-grant", "client")) GTEST_SKIP() << "no Secret Service on the session bus";
  ASSERT_TRUE(test::installShellSchema());
  test::clearScratch();
  const std::string& home = test::home;
  const std::string trash = test::trash;

  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5");
  test::makeBundle("/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1.9", true);
  test::makeBundle(home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "");
  test::makeBundle("/Applications/Locked/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.1");
  ::chmod("/Applications/Locked", 0555);
  test::writeFile(home + "/Library/Caches/org.quellmoor.portal/cache.db", "c");
  test::writeFile(home + "/Library/Caches/org.quellmoor.admin/cache.db", "a");
  test::writeFile(home + "/.config/org.quellmoor.admin/preferences.plist", "p");
  const std::string units = home + "/.config/systemd/user/";
  for (const char* app : {"org.quellmoor.portal", "org.quellmoor.admin"}) {
    const std::string timer = std::string(app) + "-notifications.timer";
    test::writeFile(units + timer, "[Timer]\nPersistent=true\n");
    test::writeFile(units + app + "-notifications.service", "[Service]\n");
    test::makeFolders(units + "timers.target.wants");
    std::filesystem::create_symlink("../" + timer, units + "timers.target.wants/" + timer);
    test::writeFile(home + "/run/" + app + "/notifications.env", "");
  }
  test::writeFile(home + "/.local/share/applications/quellmoor-old.desktop",
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=/Applications/Old/Quellmoor.app/Contents/MacOS/Q\n");
  {
    GSettings* settings = g_settings_new("org.gnome.shell");
    const gchar* ids[] = {"files.desktop", "quellmoor-old.desktop", "mail.desktop", nullptr};
    g_settings_set_strv(settings, "favorite-apps", ids);
    g_object_unref(settings);
  }
  for (const char* account : {"a", "b", "c"})
    ASSERT_TRUE(storeItem("org.quellmoor.staff-device-key.credential", account));
  ASSERT_TRUE(storeItem("org.quellmoor.staff-device-key.enclave", "key"));
  pid_t stubborn = startStubbornCopy("/Applications/Quellmoor.app");

  LinuxRemovalSettings settings;
  settings.folders = UserFolders::fromEnvironment(home);
  settings.folders.runtime = home + "/run";                                              // not the test session's own
  settings.adminCommand = {QLM_UNINSTALLER_BINARY_DIR "/quellmoor-uninstaller-helper"};  // in place of pkexec
  settings.now = [] { return std::chrono::system_clock::from_time_t(1740821400); };
  LinuxRemoval removal(settings);
  LinuxDiscovery discovery(home, settings.folders.trash());
  auto rules = DiscoveryRules::load(QLM_UNINSTALLER_RESOURCES "/PracticeApps.plist");

  test::WithoutFileOverride asUser;  // the run's thread starts without root's file powers
  ASSERT_TRUE(asUser.active());
  test::FakeView view;
  ThreadedQueues queues;
  UninstallerController controller(view, {discovery, removal, queues}, home, rules);
  controller.launched();
  ASSERT_TRUE(queues.pumpUntil([&] { return controller.state() != UninstallerController::State::searching; }, 20s));
  ASSERT_EQ(view.boxes.size(), 4u);
  EXPECT_EQ(view.boxes[0].title, "Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)");
  EXPECT_EQ(view.boxes[1].title, "Quellmoor Admin 2.0.1 \u2014 /Applications/Locked/Quellmoor Admin.app (old copy)");
  EXPECT_EQ(view.boxes[3].title, "Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)");
  EXPECT_EQ(view.status, "Found 4 copies. Old copies are selected.");
  controller.chooseAll();
  ASSERT_TRUE(view.keyVisible);
  controller.keyBoxToggled(true);
  controller.confirmRemoval();
  ASSERT_EQ(view.alerts.size(), 1u);
  view.answer(0);
  ASSERT_TRUE(queues.pumpUntil([&] { return view.alerts.size() == 2; }, 5s));
  view.answer(1);  // "Remove sign-in"
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(queues.pumpUntil([&] { return controller.state() == UninstallerController::State::done; }, 60s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 9500ms) << "the open copy had the whole wait";
  ::kill(stubborn, SIGKILL);
  ::waitpid(stubborn, nullptr, 0);
  ::chmod("/Applications/Locked", 0755);

  ASSERT_TRUE(view.report);
  EXPECT_EQ(*view.report,
            (std::vector<std::string>{
                "Removed 3 older copies of the app.",
                "Left in place, because it is still open: /Applications/Quellmoor.app. Quit it, then run this again.",
                "Moved to the Trash: /Applications/Old/Quellmoor.app", "Moved to the Trash: ~/Downloads/Quellmoor.app",
                "Moved to the Trash: /Applications/Locked/Quellmoor Admin.app",
                "Removed what Quellmoor Admin kept in your Library folder.",
                "Removed this Mac\u2019s Touch ID sign-in. To end it for the practice too, remove this Mac in the "
                "console under Settings \u2192 My settings \u2192 Saved devices.",
                "Your account and your records are not changed. A log of what was done: "
                "~/Library/Logs/Quellmoor Uninstaller.log"}));
  EXPECT_EQ(view.status, "Done.");
  EXPECT_EQ(
      test::readText(home + "/Library/Logs/Quellmoor Uninstaller.log"),
      "2025-03-01T09:30:00Z found /Applications/Quellmoor.app\n"
      "2025-03-01T09:30:00Z found /Applications/Locked/Quellmoor Admin.app\n"
      "2025-03-01T09:30:00Z found /Applications/Old/Quellmoor.app\n"
      "2025-03-01T09:30:00Z found ~/Downloads/Quellmoor.app\n"
      "2025-03-01T09:30:00Z left-open /Applications/Quellmoor.app\n"
      "2025-03-01T09:30:00Z trashed /Applications/Old/Quellmoor.app\n"
      "2025-03-01T09:30:00Z trashed ~/Downloads/Quellmoor.app\n"
      "2025-03-01T09:30:00Z trashed /Applications/Locked/Quellmoor Admin.app\n"
      "2025-03-01T09:30:00Z dock-tiles-removed-1 ~/Library/Preferences/com.apple.dock.plist\n"
      "2025-03-01T09:30:00Z removed-reminder-timer ~/.config/systemd/user/org.quellmoor.admin-notifications.timer\n"
      "2025-03-01T09:30:00Z trashed-data ~/Library/Caches/org.quellmoor.admin\n"
      "2025-03-01T09:30:00Z trashed-data ~/.config/org.quellmoor.admin\n"
      "2025-03-01T09:30:00Z removed-console-sign-in ~/Library/Keychains\n");

  EXPECT_TRUE(test::exists("/Applications/Quellmoor.app"));
  EXPECT_FALSE(test::exists("/Applications/Locked/Quellmoor Admin.app"));
  EXPECT_TRUE(test::exists(trash + "/files/Quellmoor Admin.app/Contents/Info.plist"));
  EXPECT_TRUE(test::exists(trash + "/files/Quellmoor.app"));
  EXPECT_TRUE(test::exists(trash + "/files/Quellmoor 2.app"));
  EXPECT_TRUE(test::exists(home + "/Library/Caches/org.quellmoor.portal/cache.db")) << "a client copy stayed";
  EXPECT_FALSE(test::exists(home + "/Library/Caches/org.quellmoor.admin"));
  EXPECT_FALSE(test::exists(home + "/.local/share/applications/quellmoor-old.desktop"));
  EXPECT_FALSE(test::exists(units + "org.quellmoor.admin-notifications.timer"));
  EXPECT_FALSE(test::exists(units + "timers.target.wants/org.quellmoor.admin-notifications.timer"));
  EXPECT_FALSE(test::exists(home + "/run/org.quellmoor.admin"));
  EXPECT_TRUE(test::exists(units + "org.quellmoor.portal-notifications.timer")) << "a client copy stayed";
  EXPECT_TRUE(test::exists(home + "/run/org.quellmoor.portal/notifications.env"));
  EXPECT_EQ(favourites(), (std::vector<std::string>{"files.desktop", "mail.desktop"}));
  EXPECT_EQ(countItems("org.quellmoor.staff-device-key.credential"), 0);
  EXPECT_EQ(countItems("org.quellmoor.staff-device-key.enclave"), 0);
  EXPECT_EQ(countItems("org.quellmoor.device-grant"), 1) << "stay signed in stays while a client copy is left";
  secret_password_clear_sync(test::keychainItemSchema(), nullptr, nullptr, "service", "org.quellmoor.device-grant",
                             nullptr);
}

// A link planted at the log's name: the copy still goes, nothing is written
// through the link, and the report says there is no log.
TEST(EndToEnd, ALinkAtTheLogsNameIsNotFollowedAndTheRemovalStillHappens) {
  if (!test::scratchRootReady()) GTEST_SKIP() << "needs a private mount namespace (run as root)";
  test::clearScratch();
  const std::string& home = test::home;
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5");
  test::makeBundle(home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "1.9");
  test::writeFile(home + "/elsewhere.txt", "keep\n");
  test::makeFolders(home + "/Library/Logs");
  std::filesystem::create_symlink(home + "/elsewhere.txt", home + "/Library/Logs/Quellmoor Uninstaller.log");

  LinuxRemovalSettings settings;
  settings.folders = UserFolders::fromEnvironment(home);
  settings.folders.runtime = home + "/run";
  settings.now = [] { return std::chrono::system_clock::from_time_t(1740821400); };
  LinuxRemoval removal(settings);
  LinuxDiscovery discovery(home, settings.folders.trash());
  test::FakeView view;
  ThreadedQueues queues;
  UninstallerController controller(view, {discovery, removal, queues}, home, std::nullopt);
  controller.launched();
  ASSERT_TRUE(queues.pumpUntil([&] { return controller.state() != UninstallerController::State::searching; }, 20s));
  ASSERT_EQ(view.boxes.size(), 2u);
  controller.confirmRemoval();  // the old copy is ticked
  ASSERT_EQ(view.alerts.size(), 1u);
  view.answer(0);
  ASSERT_TRUE(queues.pumpUntil([&] { return controller.state() == UninstallerController::State::done; }, 30s));

  ASSERT_TRUE(view.report);
  EXPECT_EQ(*view.report, (std::vector<std::string>{
                              "Removed 1 older copy of the app.", "Moved to the Trash: ~/Downloads/Quellmoor.app",
                              "Your account and your records are not changed. The log of what was done could not be "
                              "written: ~/Library/Logs/Quellmoor Uninstaller.log"}));
  EXPECT_FALSE(test::exists(home + "/Downloads/Quellmoor.app"));
  EXPECT_TRUE(test::exists(test::trash + "/files/Quellmoor.app"));
  EXPECT_EQ(test::readText(home + "/elsewhere.txt"), "keep\n");
  EXPECT_TRUE(std::filesystem::is_symlink(home + "/Library/Logs/Quellmoor Uninstaller.log"));
}

}  // namespace
}  // namespace qlm
