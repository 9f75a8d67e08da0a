// Reminders and queue alerts on a real notification server: dunst on the
// test session's bus, its clicks driven with dunstctl, what it showed read
// from its own script hook. A stand-in for the user's service manager on the
// same bus takes the app's calls for its persistent timer; the test runs the
// timer's service from the unit file, as systemd would.
#include "portal/build_config.hpp"
#include "portal/e2e/e2e_app.hpp"
#include "portal/e2e/e2e_portal.hpp"
#include "portal/platform/linux/desktop/tests/login_standins.hpp"
#include "portal/platform/linux/desktop/late_delivery.hpp"
#include "portal/platform/linux/files/pending_store.hpp"
#include "portal/platform/linux/files/preferences_file.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace qlm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path outputFolder = QLM_E2E_OUTPUT_DIR;
bool isAdmin() { return buildFlavor().id == "admin"; }
std::string prefixed(const std::string& name) { return std::string(buildFlavor().id) + "-notify-" + name; }

// A file that does not exist yet gives no lines, so shown() can be asked before the hook has run
// for the first time.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tool's exit status, or none when it could not be started or ran past 10 s; in the latter
// case the Process destructor stops it. Callers compare with optional(0), which neither of these
// matches.
std::optional<int> runTool(const std::vector<std::string>& argv) {
  auto process = Process::spawn(argv, environmentWith({}));
  if (!process) return std::nullopt;
  return process->wait(10s);
}

// dunst with no timeouts, recording each notification it shows.
class NotificationServer {
 public:
  explicit NotificationServer(const fs::path& folder) : shown_(folder / "shown.txt") {
    fs::create_directories(folder);
    const auto hook = folder / "record.sh";
    // Dunst passes the notification's fields to the script in DUNST_ variables, and each run
    // appends one line to shown_. The single quotes keep a path with spaces in one piece.
    std::ofstream(hook) << "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$DUNST_APP_NAME\" \"$DUNST_SUMMARY\" \"$DUNST_BODY\" "
                           "\"$DUNST_DESKTOP_ENTRY\" >> '"
                        << shown_.string() << "'\n";
    // Dunst runs the hook as a program, so it needs its execute bit.
    fs::permissions(hook, fs::perms::owner_all);
    const auto config = folder / "dunstrc";
    std::ofstream(config) << "[global]\n    timeout = 0\n[record]\n    summary = \"*\"\n    script = " << hook.string()
                          << "\n";
    // Lines of an earlier run would count as shown, so the file goes before dunst starts. The
    // error code is there because a missing file is no failure.
    std::error_code error;
    fs::remove(shown_, error);
    if (auto process = Process::spawn({"/usr/bin/dunst", "-config", config.string()}, environmentWith({}))) {
      process_ = std::move(*process);
    }
  }
  // Our dunst holds the name (asked without starting the packaged one).
  bool ready() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // Dunst claims the name some time after it was spawned, so the question is repeated for up to
    // 10 s.
    const bool owned = waitUntil(
        [&] {
          GVariant* reply =
              g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"),
                                          G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
          // A failed call leaves this FALSE and counts as "not yet".
          gboolean has = FALSE;
          if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
          }
          return has == TRUE;
        },
        10s);
    g_object_unref(bus);
    // Owning the name is not taken as enough: dunstctl must get through to the server as well,
    // since clickNewest() depends on it.
    return owned && runTool({"/usr/bin/dunstctl", "count", "displayed"}) == std::optional<int>(0);
  }
  // "app|title|body|desktop entry" per notification shown, oldest first.
  std::vector<std::string> shown() const { return linesOf(shown_); }
  // More notifications than `count` pass here too; the cases compare the whole list afterwards.
  // The wait runs the main context, so a ServiceManagerStandIn on the same thread keeps answering
  // meanwhile.
  bool waitShown(std::size_t count, std::chrono::milliseconds limit) {
    return waitUntil([&] { return shown().size() >= count; }, limit);
  }
  // The user clicks the newest notification.
  bool clickNewest() { return runTool({"/usr/bin/dunstctl", "action", "0"}) == std::optional<int>(0); }

 private:
  fs::path shown_;
  Process process_;
};

// The app's persistent timer as the user's service manager would read it:
// its calendar lines, and the command and environment of its service.
struct WrittenTimer {
  std::vector<std::string> calendars;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
};

std::optional<WrittenTimer> readWrittenTimer(const fs::path& configFolder) {
  const auto units = configFolder / "systemd" / "user";
  const std::string stem = bundleId() + "-notifications";
  WrittenTimer timer;
  for (const auto& line : linesOf(units / (stem + ".timer"))) {
    if (line.rfind("OnCalendar=", 0) == 0) timer.calendars.push_back(line.substr(11));
  }
  for (const auto& line : linesOf(units / (stem + ".service"))) {
    if (line.rfind("ExecStart=", 0) != 0) continue;
    // Quoted words, with the manager's escapes undone.
    std::string word;
    bool inside = false;
    for (std::size_t i = 10; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        if (inside) timer.argv.push_back(word);
        word.clear();
        inside = !inside;
      } else if (inside && c == '\\' && i + 1 < line.size()) {
        word.push_back(line[++i]);
      } else if (inside && (c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
        word.push_back(line[++i]);
      } else if (inside) {
        word.push_back(c);
      }
    }
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (timer.calendars.empty() || timer.argv.empty() || !runtime) return std::nullopt;
  timer.environment = environmentWith({});
  for (const auto& line : linesOf(fs::path(runtime) / bundleId() / "notifications.env")) {
    const auto equals = line.find("='");
    if (equals == std::string::npos || line.back() != '\'') continue;
    const auto name = line.substr(0, equals);
    std::erase_if(timer.environment, [&](const auto& pair) { return pair.rfind(name + "=", 0) == 0; });
    timer.environment.push_back(name + "=" + line.substr(equals + 2, line.size() - equals - 3));
  }
  return timer;
}

// The line the hook writes for the one expected notification. `texts` already holds summary and
// body with their bar, so the whole has four fields.
std::string expectedShown() {
  const std::string texts =
      isAdmin() ? "A new crisis event|Open the Crisis board." : "Journal|A moment for your journal.";
  return buildFlavor().name + "|" + texts + "|" + bundleId();
}

class NotifyE2e : public ::testing::Test {
 protected:
  // One turn on the site's port for the whole group: other build folders'
  // runs wait between groups, not between these cases.
  static void SetUpTestSuite() { turn_ = std::make_unique<PortTurn>(300s); }
  static void TearDownTestSuite() { turn_.reset(); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr) {
      GTEST_SKIP() << "X11-only (a Wayland session): dunst, the notification server, shows on X11 or through wlr "
                      "layer-shell only, which weston has not";
    }
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "run under scripts/test-session";
    }
    ASSERT_TRUE(turn_ && turn_->held()) << "no turn on port 8443";
    ASSERT_TRUE(waitUntil([] { return !portInUse(practicePort); }, 30s)) << "port 8443 stays taken";
  }
  bool startPortal(const std::string& query) {
    portal_.reset();
    portal_ = DemoPortal::start(practicePort, {"--e2e", query, "--report-loads"});
    return portal_.has_value();
  }
  std::vector<boost::json::object> reports() const { return portal_ ? portal_->reports() : decltype(reports()){}; }
  bool waitReport(std::string_view kind, std::size_t count, std::chrono::milliseconds limit) {
    return waitUntil([&] { return ofKind(reports(), kind).size() >= count; }, limit);
  }
  std::vector<std::string> events() const {
    std::vector<std::string> seen;
    for (const auto& report : ofKind(reports(), "event")) {
      const auto& detail = report.at("detail").as_object();
      seen.push_back(text(report, "name") + " " +
                     (detail.contains("path") ? text(detail, "path") : text(detail, "target")));
    }
    return seen;
  }
  bool loaded(const std::string& page) const {
    for (const auto& report : ofKind(reports(), "load")) {
      if (text(report, "page") == page) return true;
    }
    return false;
  }

  static inline std::unique_ptr<PortTurn> turn_;
  std::optional<DemoPortal> portal_;
};

TEST_F(NotifyE2e, AReminderShowsAtItsTimeAndItsClickOpensTheTab) {
  if (isAdmin()) GTEST_SKIP() << "reminders are the client app's";
  NotificationServer server(outputFolder / prefixed("running-server"));
  ASSERT_TRUE(server.ready()) << "dunst did not come up";
  ASSERT_TRUE(startPortal("mode=notify&in=4000"));
  AppRun app(outputFolder / prefixed("running"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(waitReport("notify-ready", 1, 45s)) << describe(reports());
  // A reminder shown at once would pass the wait below as well, so the empty list is checked
  // first.
  EXPECT_TRUE(server.shown().empty()) << "not before its time";
  ASSERT_TRUE(server.waitShown(1, 15s)) << app.log();
  EXPECT_EQ(server.shown(), std::vector<std::string>{expectedShown()});
  ASSERT_TRUE(server.clickNewest());
  ASSERT_TRUE(waitReport("event", 1, 10s)) << describe(reports()) << app.log();
  // A second event would get this second to arrive; comparing the whole list then shows that one
  // click gave exactly one.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(events(), std::vector<std::string>{"qlm-desktop-reminder-open /portal?tab=journal"}) << describe(reports());
}

TEST_F(NotifyE2e, AReminderDueWhileTheAppIsClosedComesFromTheTimerAndItsClickStartsTheApp) {
  if (isAdmin()) GTEST_SKIP() << "reminders are the client app's";
  qlm::test::ServiceManagerStandIn manager;
  NotificationServer server(outputFolder / prefixed("closed-server"));
  ASSERT_TRUE(server.ready());
  ASSERT_TRUE(startPortal("mode=notify&in=6000"));
  AppRun app(outputFolder / prefixed("closed"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(waitReport("notify-ready", 1, 45s)) << describe(reports());
  ASSERT_TRUE(waitUntil([&] { return manager.count("RestartUnit") > 0; }, 5s)) << app.log();
  app.stop();
  EXPECT_EQ(manager.calls.back().unit, bundleId() + "-notifications.timer");
  const auto timer = readWrittenTimer(app.folder() / "config");
  ASSERT_TRUE(timer) << "a persistent timer on disk";
  EXPECT_EQ(timer->calendars.size(), 1u);
  ASSERT_EQ(timer->argv.size(), 2u);
  EXPECT_EQ(timer->argv[1], "--deliver-pending");
  EXPECT_TRUE(server.shown().empty()) << "quit before its time";

  std::this_thread::sleep_for(6500ms);
  const int log = ::open((app.folder() / "deliver.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto delivering = Process::spawn(timer->argv, timer->environment, log, log);
  ::close(log);
  ASSERT_TRUE(delivering);
  ASSERT_TRUE(server.waitShown(1, 15s)) << readFile(app.folder() / "deliver.log");
  EXPECT_EQ(server.shown(), std::vector<std::string>{expectedShown()});
  EXPECT_FALSE(loaded("/portal?tab=journal")) << "no window before the click";
  ASSERT_TRUE(server.clickNewest());
  EXPECT_TRUE(waitUntil([&] { return loaded("/portal?tab=journal"); }, 30s))
      << describe(reports()) << readFile(app.folder() / "deliver.log");
  delivering->stop();
}

// At log-in the persistent timer catches up on what passed while logged
// out: one deliver-only start shows each missed reminder once, marked with
// its time, and drops one more than a day late.
TEST_F(NotifyE2e, AReminderMissedWhileLoggedOutShowsOnceAtLogInMarkedWithItsTime) {
  if (isAdmin()) GTEST_SKIP() << "reminders are the client app's";
  NotificationServer server(outputFolder / prefixed("login-server"));
  ASSERT_TRUE(server.ready());
  AppRun app(outputFolder / prefixed("login"));
  const auto store = app.folder() / "data" / bundleId() / "pending-notifications.json";
  using namespace std::chrono;
  const std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const NotificationContent journal{"Journal", "A moment for your journal.", true, "kind",
                                    "journal", "org.quellmoor.reminders"};
  ASSERT_TRUE(linux_backend::PendingStore(store).write(
      {{"qlm-reminder-late", journal, now - 3600000}, {"qlm-reminder-stale", journal, now - 2 * 86400000}}));
  const int log = ::open((app.folder() / "deliver.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto delivering = Process::spawn({QLM_E2E_APP, "--deliver-pending"},
                                   environmentWith({{"XDG_CONFIG_HOME", (app.folder() / "config").string()},
                                                    {"XDG_DATA_HOME", (app.folder() / "data").string()}}),
                                   log, log);
  ::close(log);
  ASSERT_TRUE(delivering);
  ASSERT_TRUE(server.waitShown(1, 30s)) << readFile(app.folder() / "deliver.log");
  std::this_thread::sleep_for(1s);
  // The hook's line breaks where the body does.
  const auto mark = linux_backend::lateBody("", now - 3600000, now).substr(1);
  EXPECT_EQ(server.shown(), (std::vector<std::string>{buildFlavor().name + "|Journal|A moment for your journal.",
                                                      mark + "|" + bundleId()}))
      << "once, marked, and the stale one not at all";
  EXPECT_TRUE(linux_backend::PendingStore(store).read().empty());
  delivering->stop();
}

TEST_F(NotifyE2e, AnAlertShowsForANewMarkNotAgainAfterARestartAndItsClickOpensTheQueue) {
  if (!isAdmin()) GTEST_SKIP() << "alerts are the admin app's";
  NotificationServer server(outputFolder / prefixed("alert-server"));
  ASSERT_TRUE(server.ready());
  ASSERT_TRUE(startPortal("mode=notify&mark=20"));
  // The kept mark is 10 and the portal is started with mark=20, so there is one new mark to alert
  // for.
  AppRun app(outputFolder / prefixed("alert"),
             {{"qlm.alertMarks", PlistDictionary{{"crisis", 10}}}, {"qlm.notificationsAsked", true}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(server.waitShown(1, 45s)) << describe(reports()) << app.log();
  EXPECT_EQ(server.shown(), std::vector<std::string>{expectedShown()});
  ASSERT_TRUE(server.clickNewest());
  ASSERT_TRUE(waitReport("event", 1, 10s)) << describe(reports()) << app.log();
  EXPECT_EQ(events(), std::vector<std::string>{"qlm-desktop-dock-open crisis"});

  app.stop();
  ASSERT_TRUE(app.start());
  // The portal kept running, so the first start's report is still listed and the restart's is the
  // second.
  ASSERT_TRUE(waitReport("notify-ready", 2, 45s)) << describe(reports());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.shown().size(), 1u) << "the kept mark survived the restart";
}

// A page that floods the crisis queue: the desktop shows one notification,
// with the newest count, and its sound once.
TEST_F(NotifyE2e, AFloodOfCrisisReportsShowsOneNotificationWithTheNewestCountAndOneSound) {
  if (!isAdmin()) GTEST_SKIP() << "alerts are the admin app's";
  NotificationServer server(outputFolder / prefixed("flood-server"));
  ASSERT_TRUE(server.ready());
  // What the app asks the server, as the bus carries it.
  const auto calls = outputFolder / prefixed("flood-calls.txt");
  std::error_code error;
  fs::remove(calls, error);
  auto monitor = Process::spawn({"/bin/sh", "-c",
                                 "exec dbus-monitor --session \"type='method_call',interface='org.freedesktop."
                                 "Notifications',member='Notify'\" > '" +
                                     calls.string() + "'"},
                                environmentWith({}));
  ASSERT_TRUE(monitor);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(startPortal("mode=notify&mark=20&flood=1000"));
  AppRun app(outputFolder / prefixed("flood"),
             {{"qlm.alertMarks", PlistDictionary{{"crisis", 10}}}, {"qlm.notificationsAsked", true}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(waitReport("flood-done", 1, 60s)) << describe(reports()) << app.log();
  EXPECT_EQ(ofKind(reports(), "flood-done")[0].at("answered").to_number<int>(), 1000);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(
      runTool({"/bin/sh", "-c", "[ \"$(dunstctl count displayed)\" = 1 ] && [ \"$(dunstctl count waiting)\" = 0 ]"}),
      std::optional<int>(0))
      << "one notification for the queue";
  const auto shown = server.shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), buildFlavor().name + "|101 new crisis events|Open the Crisis board.|" + bundleId())
      << "the newest count";
  monitor->stop();
  const auto text = readFile(calls);
  std::size_t notifies = 0;
  std::size_t sounds = 0;
  for (std::size_t at = 0; (at = text.find("member=Notify", at)) != std::string::npos; ++at) ++notifies;
  for (std::size_t at = 0; (at = text.find("\"message-new-instant\"", at)) != std::string::npos; ++at) ++sounds;
  std::cout << "[flood] 1001 reports: " << notifies << " Notify calls, " << shown.size() << " drawn, " << sounds
            << " with sound\n";
  EXPECT_EQ(sounds, 1u) << "the crisis sound once in the minute";
  EXPECT_LE(notifies, 1001u);
}

TEST_F(NotifyE2e, AKillWhileTheStoreIsRewrittenAlwaysLeavesAReadableOne) {
  ASSERT_TRUE(startPortal("mode=notify&churn=1"));
  AppRun app(outputFolder / prefixed("kill"));
  const auto store = app.folder() / "data" / bundleId() / "pending-notifications.json";
  const auto preferences = app.folder() / "config" / bundleId() / "preferences.plist";
  // The fixed seed gives the same pauses in each run of the suite.
  std::mt19937 random(13);
  int killedWhileWriting = 0;
  for (int round = 0; round < 12; ++round) {
    ASSERT_TRUE(app.start());
    // Reports add up over the portal's life: round 0 waits for one, round 11 for twelve.
    ASSERT_TRUE(waitReport("notify-ready", static_cast<std::size_t>(round + 1), 45s)) << describe(reports());
    // Between 200 and 599 ms, so the kills fall at different points of the rewriting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 400));
    // A ".new" file beside the real one is taken as a rewrite under way. It is looked up just
    // before the kill, so the number is only printed and never asserted.
    killedWhileWriting += fs::exists(fs::path(isAdmin() ? preferences : store).string() + ".new") ? 1 : 0;
    ::kill(app.pid(), SIGKILL);
    app.stop();
    if (isAdmin()) {
      std::ifstream in(preferences, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      // The real file is read, not the ".new" beside it: the rule under test is that it parses
      // whenever the kill came.
      auto read = linux_backend::readPlistStore(bytes.str());
      ASSERT_TRUE(read) << "round " << round;
      EXPECT_TRUE(read->contains("qlm.alertMarks")) << "round " << round;
    } else {
      std::ifstream in(store, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      auto read = linux_backend::readPendingStoreText(bytes.str());
      ASSERT_TRUE(read) << "round " << round << ": " << bytes.str().substr(0, 200);
    }
  }
  std::cerr << "[qlm-e2e] killed " << killedWhileWriting << " of 12 times with a rewrite under way\n";
}

}  // namespace
}  // namespace qlm::e2e
