#include "portal/app/tests/notification_fixture.hpp"

#include <algorithm>

namespace qlm::testing {
namespace {

// The time is absolute: the clock's start plus inMs, so 60000 is due one minute after the start
// and a negative value is already past. It does not move along when a test advances the clock. The
// texts go in unescaped, so id and kind must hold no quotes or backslashes.
std::string entry(const std::string& id, std::int64_t inMs, const std::string& kind) {
  return R"({"id":")" + id + R"(","at":)" + std::to_string(simStartMs + inMs) + R"(,"kind":")" + kind + R"("})";
}

// Puts a comma before every entry but the first. No entries give an empty reminders list, which is
// a valid message with its own meaning: clear everything. The rid comes back in the reply, so a
// second message can pass another one to tell the answers apart.
std::string schedule(const std::vector<std::string>& entries, int rid = 7) {
  std::string list;
  for (const auto& item : entries) list += (list.empty() ? "" : ",") + item;
  return R"({"v":1,"rid":)" + std::to_string(rid) + R"(,"type":"schedule","reminders":[)" + list + "]}";
}

// For the messages without a list: enable, disable and status. A reminders key does not belong in
// them; a status message that has one is among the refused bodies further down.
std::string request(const std::string& type, int rid = 3) {
  return R"({"v":1,"rid":)" + std::to_string(rid) + R"(,"type":")" + type + R"("})";
}

// The switch is stored as off before the launch, so the app starts that way and no settings change
// at run time, with its removals, comes into play.
LaunchOptions remindersHidden() {
  LaunchOptions options;
  options.stored = {{"qlm.reminders", false}};
  return options;
}

// One reminder already shown, one waiting, before the message under test.
void seedShownAndWaiting(Shell& shell) {
  // The first is due in 500 ms but gets the minimum wait of one second, so advancing by 1 shows
  // it; the second, an hour away, stays pending. Both go in one message because a later schedule
  // would replace the earlier one.
  postAndReply(shell, "qlmReminders", schedule({entry("shown", 500, "food"), entry("waiting", 3600000, "food")}));
  shell.sim.queue.advance(1);
  // ASSERT returns from the function it stands in, which is why this helper returns void. A
  // failure ends the helper alone, and the calling test goes on.
  ASSERT_EQ(shell.sim.notifications.deliveredIdentifiers(), std::vector<std::string>{"qlm-reminder-shown"});
}

// pending and delivered are what must be left after the message, in order. The count expected in
// the reply is the size of pending.
struct ScheduleCase {
  const char* why;
  NotificationAuthorization authorization;
  bool shownOnThisMac;
  std::vector<std::string> entries;
  std::string status;
  std::vector<std::string> pending;
  std::vector<std::string> delivered;
};

TEST(Reminders, ScheduleReplacesTheWholeSetByPermissionAndSwitch) {
  using enum NotificationAuthorization;
  const std::vector<ScheduleCase> cases{
      {"three, one past: the two future ones, earliest first",
       authorized,
       true,
       {entry("late", 7200000, "journal"), entry("past", -1000, "routine"), entry("soon", 60000, "medication")},
       "on",
       {"qlm-reminder-soon", "qlm-reminder-late"},
       {"qlm-reminder-shown"}},
      {"equal times go by id",
       authorized,
       true,
       {entry("b2", 60000, "food"), entry("a9", 60000, "food")},
       "on",
       {"qlm-reminder-a9", "qlm-reminder-b2"},
       {"qlm-reminder-shown"}},
      {"an empty list clears pending and delivered", authorized, true, {}, "on", {}, {}},
      {"denied: pending removed, delivered kept",
       denied,
       true,
       {entry("x", 60000, "food")},
       "blocked",
       {},
       {"qlm-reminder-shown"}},
      {"never asked: off, nothing scheduled",
       notDetermined,
       true,
       {entry("x", 60000, "food")},
       "off",
       {},
       {"qlm-reminder-shown"}},
      {"provisional counts as allowed",
       provisional,
       true,
       {entry("x", 60000, "food")},
       "on",
       {"qlm-reminder-x"},
       {"qlm-reminder-shown"}},
      {"switched off on this Mac: off, nothing scheduled",
       authorized,
       false,
       {entry("x", 60000, "food")},
       "off",
       {},
       {"qlm-reminder-shown"}},
  };
  for (const auto& row : cases) {
    Shell shell;
    shell.showMain("/portal");
    seedShownAndWaiting(shell);
    shell.sim.notifications.authorization = row.authorization;
    if (!row.shownOnThisMac) {
      auto changed = shell.app->currentSettings();
      changed.remindersShown = false;
      shell.app->applySettings(changed);
      shell.sim.notifications.add({"qlm-reminder-shown", {}, std::nullopt, {}},
                                  Once<std::optional<NotificationError>>([](auto) {}, std::nullopt));
    }
    const auto reply = postAndReply(shell, "qlmReminders", schedule(row.entries, 41));
    EXPECT_EQ(number(reply, "v"), 1) << row.why;
    EXPECT_EQ(number(reply, "rid"), 41) << row.why;
    EXPECT_EQ(text(reply, "status"), row.status) << row.why;
    EXPECT_EQ(number(reply, "scheduled"), static_cast<std::int64_t>(row.pending.size())) << row.why;
    EXPECT_EQ(shell.sim.notifications.pendingIdentifiers(), row.pending) << row.why;
    EXPECT_EQ(shell.sim.notifications.deliveredIdentifiers(), row.delivered) << row.why;
  }
}

struct ContentCase {
  const char* why;
  std::string kind;
  std::int64_t inMs;
  std::string title;
  std::string body;
  double trigger;
};

TEST(Reminders, EachRequestCarriesItsKindsTextsAndATriggerOfAtLeastOneSecond) {
  const std::vector<ContentCase> cases{
      {"due in 300 ms: one second", "journal", 300, "Journal", "A moment for your journal.", 1.0},
      {"due in 2.5 s", "medication", 2500, "Check-in reminder", "Time for your medication check-in.", 2.5},
      {"tomorrow's appointment in an hour", "appointmentTomorrow", 3600000, "Appointment reminder",
       "You have an appointment tomorrow.", 3600.0},
  };
  for (const auto& row : cases) {
    Shell shell;
    shell.showMain("/portal");
    postAndReply(shell, "qlmReminders", schedule({entry("r1", row.inMs, row.kind)}));
    ASSERT_EQ(shell.sim.notifications.requests.size(), 1u) << row.why;
    const auto& made = shell.sim.notifications.requests[0];
    EXPECT_EQ(made.identifier, "qlm-reminder-r1") << row.why;
    EXPECT_EQ(made.content.title, row.title) << row.why;
    EXPECT_EQ(made.content.body, row.body) << row.why;
    EXPECT_TRUE(made.content.sound) << row.why;
    EXPECT_EQ(made.content.userInfoKey, "kind") << row.why;
    // The kind has to travel with the notification: a click hands back the identifier and this
    // pair, and the tab to open is worked out from the kind.
    EXPECT_EQ(made.content.userInfoValue, row.kind) << row.why;
    EXPECT_EQ(made.content.threadIdentifier, "org.quellmoor.reminders") << row.why;
    EXPECT_EQ(made.triggerSeconds, std::optional<double>(row.trigger)) << row.why;
  }
}

TEST(Reminders, AScheduledReminderShowsAtItsTimeWithSoundListAndBanner) {
  Shell shell;
  shell.showMain("/portal");
  postAndReply(shell, "qlmReminders", schedule({entry("a", 5000, "food")}));
  // 5000 ms is 5 s, so nothing may show at 4.9, and the last 0.1 reaches the due time.
  shell.sim.queue.advance(4.9);
  EXPECT_TRUE(shell.sim.notifications.deliveredIdentifiers().empty());
  shell.sim.queue.advance(0.1);
  EXPECT_EQ(shell.sim.notifications.deliveredIdentifiers(), std::vector<std::string>{"qlm-reminder-a"});
  ASSERT_EQ(shell.sim.notifications.presentations.size(), 1u);
  const auto& shown = shell.sim.notifications.presentations[0];
  EXPECT_TRUE(shown.sound && shown.list && shown.banner);
  ASSERT_TRUE(shell.sim.notifications.click("qlm-reminder-a"));
  // The tab's name is not the kind's: food opens foodTracker.
  EXPECT_EQ(reminderEvents(shell.main()), std::vector<std::string>{"/portal?tab=foodTracker"});
}

// Starts with the switch off and the permission never asked for. Unlocked, the message stores the
// switch as on, asks the system once and answers with the new state. Locked, it does neither and
// still replies, with off, so the page is not left waiting.
TEST(Reminders, EnableTurnsTheSwitchOnFirstAndAsksButNeverWhileLocked) {
  for (bool locked : {false, true}) {
    Shell shell(remindersHidden());
    shell.showMain("/portal");
    shell.sim.notifications.authorization = NotificationAuthorization::notDetermined;
    shell.sim.notifications.answerWhenAsked = NotificationAuthorization::authorized;
    if (locked) shell.lock();
    const auto reply = postAndReply(shell, "qlmReminders", request("enable", 9));
    EXPECT_EQ(number(reply, "rid"), 9) << locked;
    EXPECT_EQ(shell.sim.notifications.authorizationRequests, locked ? 0 : 1) << locked;
    EXPECT_EQ(shell.sim.store.store.at("qlm.reminders"), PlistValue(!locked)) << locked;
    EXPECT_EQ(text(reply, "status"), locked ? "off" : "on") << locked;
    // The count belongs to the reply to a schedule message; here the key is absent, not 0.
    EXPECT_EQ(reply.count("scheduled"), 0u) << locked;
  }
}

// Disable clears the notifications without touching this Mac's switch, so the status can still be
// on afterwards with nothing scheduled.
TEST(Reminders, DisableRemovesEverythingAndLeavesTheSwitchAlone) {
  for (bool shownOnThisMac : {true, false}) {
    Shell shell(shownOnThisMac ? LaunchOptions{} : remindersHidden());
    shell.showMain("/portal");
    // With the switch off nothing would be scheduled, and the seeding's own check would fail.
    if (shownOnThisMac) seedShownAndWaiting(shell);
    const auto writes = shell.sim.store.writes.size();
    const auto reply = postAndReply(shell, "qlmReminders", request("disable"));
    EXPECT_EQ(text(reply, "status"), shownOnThisMac ? "on" : "off");
    EXPECT_TRUE(shell.sim.notifications.pendingIdentifiers().empty());
    EXPECT_TRUE(shell.sim.notifications.deliveredIdentifiers().empty());
    EXPECT_EQ(shell.sim.store.writes.size(), writes) << "the switch is not written";
  }
}

// Applying the setting does the clearing, without a message from the page. Later schedules are
// answered normally, with off and a count of 0, and not refused.
TEST(Reminders, TurningTheSwitchOffRemovesEverythingAndLaterSchedulesNothing) {
  Shell shell;
  shell.showMain("/portal");
  seedShownAndWaiting(shell);
  auto changed = shell.app->currentSettings();
  changed.remindersShown = false;
  shell.app->applySettings(changed);
  EXPECT_TRUE(shell.sim.notifications.pendingIdentifiers().empty());
  EXPECT_TRUE(shell.sim.notifications.deliveredIdentifiers().empty());
  const auto reply = postAndReply(shell, "qlmReminders", schedule({entry("x", 60000, "food")}));
  EXPECT_EQ(text(reply, "status"), "off");
  EXPECT_EQ(number(reply, "scheduled"), 0);
  EXPECT_EQ(text(postAndReply(shell, "qlmReminders", request("status")), "status"), "off");
}

// The reply counts the reminders handed over, not those the system took: the one add fails and the
// count is still 1. The log line names the error's domain and code and nothing of the reminder.
TEST(Reminders, AFailedAddIsLoggedOnceAndTheReplyStillCounts) {
  Shell shell;
  shell.showMain("/portal");
  shell.sim.notifications.addError = NotificationError{"QLMNotificationServer", 4};
  const auto reply = postAndReply(shell, "qlmReminders", schedule({entry("x", 60000, "food")}));
  EXPECT_EQ(number(reply, "scheduled"), 1);
  EXPECT_EQ(std::count(shell.sim.log.lines.begin(), shell.sim.log.lines.end(),
                       "[qlm] reminder not scheduled (QLMNotificationServer 4)"),
            1);
}

// A refusal takes two forms: a message that arrives but is not accepted gets an error reply, while
// one on a channel the flavor has not registered is not delivered at all. postIsRefused accepts
// both.
TEST(Reminders, BadMessagesForeignSendersAndTheAdminFlavorAreRefused) {
  Shell shell;
  shell.showMain("/portal");
  for (const char* body : {"", "[]", R"({"v":1,"rid":1,"type":"status","reminders":[]})",
                           R"({"v":1,"rid":1,"type":"schedule","reminders":[{"id":"A","at":1,"kind":"food"}]})"}) {
    EXPECT_TRUE(postIsRefused(shell, "qlmReminders", body)) << body;
  }
  // The origin is the practice's own, so it is the false for the main frame that gets this
  // refused: the right site is not enough.
  auto foreign =
      shell.main().postMessage("qlmReminders", ScriptBody::ofText(request("status")), false, practiceOrigin());
  shell.sim.run();
  ASSERT_TRUE(*foreign.reply);
  EXPECT_TRUE(std::holds_alternative<ScriptError>(**foreign.reply)) << "an iframe";
  EXPECT_EQ(shell.sim.notifications.pendingRemovals, 0) << "nothing ran";

  LaunchOptions admin;
  admin.flavor = &AppFlavor::admin();
  Shell adminShell(admin);
  adminShell.showMain("/admin");
  EXPECT_TRUE(postIsRefused(adminShell, "qlmReminders", request("status"))) << "not registered";
}

// eventsAtClick and loadAtClick describe the moment right after the click. When both are empty the
// click has to be kept for later.
struct ClickCase {
  const char* why;
  std::optional<std::string> pagePath;  // none: no page finished yet
  bool locked;
  std::vector<std::string> eventsAtClick;
  std::optional<std::string> loadAtClick;
};

TEST(ReminderClicks, AClickPostsToThePageLoadsOrWaitsForTheUnlock) {
  const std::vector<ClickCase> cases{
      {"on the portal: the page opens the tab", "/portal", false, {"/portal?tab=journal"}, std::nullopt},
      {"on the sign-in form: the tab's page loads", "/signin", false, {}, "/portal?tab=journal"},
      {"no page shown yet: loads", std::nullopt, false, {}, "/portal?tab=journal"},
      {"locked: nothing until the unlock", "/portal", true, {}, std::nullopt},
  };
  for (const auto& row : cases) {
    Shell shell;
    if (row.pagePath) shell.showMain(*row.pagePath);
    if (row.locked) shell.lock();
    // Shown before this run's page could schedule anything (a run before).
    NotificationRequest shown{"qlm-reminder-j", {"Journal", "", true, "kind", "journal", ""}, std::nullopt, {}};
    shell.sim.notifications.add(shown, Once<std::optional<NotificationError>>([](auto) {}, std::nullopt));
    shell.mainWindow().miniaturize();
    shell.sim.app.active = false;
    const auto loads = shell.main().loads.size();
    ASSERT_TRUE(shell.sim.notifications.click("qlm-reminder-j")) << row.why;
    EXPECT_EQ(shell.sim.notifications.completedResponses, 1) << row.why;
    EXPECT_TRUE(shell.sim.app.active) << row.why << ": forward";
    EXPECT_TRUE(shell.mainWindow().isKey()) << row.why;
    EXPECT_EQ(reminderEvents(shell.main()), row.eventsAtClick) << row.why;
    if (row.loadAtClick) {
      ASSERT_EQ(shell.main().loads.size(), loads + 1) << row.why;
      EXPECT_EQ(shell.main().loads.back().url, site(*row.loadAtClick)) << row.why;
      EXPECT_EQ(shell.main().loads.back().timeoutSeconds, 60.0) << row.why;
    } else {
      EXPECT_EQ(shell.main().loads.size(), loads) << row.why;
    }
    if (row.locked) {
      shell.unlock();
      EXPECT_EQ(reminderEvents(shell.main()), std::vector<std::string>{"/portal?tab=journal"}) << row.why;
    }
  }
}

// A click can come before there is a window: before the launch begins, or between the two launch
// callbacks. Either way the tab's address must be the first load and the sole one, not a second
// load after a start page.
TEST(ReminderClicks, AClickThatStartsTheAppOrComesBeforeTheWindowMakesTheTabTheFirstPage) {
  for (bool startsTheApp : {true, false}) {
    LaunchOptions options;
    options.launch = false;
    Shell shell(options);
    const NotificationResponse click{true, "qlm-reminder-x1", "kind", "food"};
    if (startsTheApp) {
      shell.sim.notifications.clickThatLaunches(click);  // waits for the delegate
      shell.launch();
    } else {
      shell.app->applicationWillFinishLaunching();
      shell.sim.notifications.clickThatLaunches(click);
      shell.app->applicationDidFinishLaunching();
    }
    ASSERT_EQ(shell.main().loads.size(), 1u) << startsTheApp;
    EXPECT_EQ(shell.main().loads[0].url, site("/portal?tab=foodTracker")) << startsTheApp;
    EXPECT_EQ(shell.sim.notifications.completedResponses, 1) << startsTheApp;
    // Finishes the page on that tab, so a click still kept would have somewhere to go at the
    // unlock. The empty event list then shows that the launch used it up.
    shell.showMain("/portal?tab=foodTracker");
    shell.lock();
    shell.unlock();
    EXPECT_TRUE(reminderEvents(shell.main()).empty()) << startsTheApp << ": consumed at launch, not again";
  }
}

// The rows depart from a click that would open a tab, by the action, the kind's spelling, the
// identifier's prefix or the user info. The system expects every response to be completed, so that
// must happen once even when nothing else does.
TEST(ReminderClicks, DismissalsAndUnknownNotificationsOnlyComplete) {
  const std::vector<std::pair<const char*, NotificationResponse>> cases{
      {"dismissed, not clicked", {false, "qlm-reminder-a", "kind", "journal"}},
      {"a kind in other letter case", {true, "qlm-reminder-a", "kind", "Journal"}},
      {"another prefix", {true, "qlm-alert-crisis-5", "kind", "journal"}},
      {"an alert's user info in the client app", {true, "qlm-alert-crisis-5", "alertKind", "crisis"}},
  };
  for (const auto& [why, response] : cases) {
    Shell shell;
    shell.showMain("/portal");
    const auto loads = shell.main().loads.size();
    shell.sim.notifications.clickThatLaunches(response);
    EXPECT_EQ(shell.sim.notifications.completedResponses, 1) << why;
    EXPECT_TRUE(shell.main().scripts.empty()) << why;
    EXPECT_EQ(shell.main().loads.size(), loads) << why;
  }
}

}  // namespace
}  // namespace qlm::testing
