#include "portal/app/tests/notification_fixture.hpp"

#include <algorithm>

namespace qlm::testing {
namespace {

// `stored` fills the defaults before the launch, so a test can begin with the marks of an earlier
// run.
LaunchOptions admin(PlistStore stored = {}) {
  LaunchOptions options;
  options.flavor = &AppFlavor::admin();
  options.stored = std::move(stored);
  return options;
}

// Builds a notify message with a single alert. For example, notify("crisis", 4, 11, 31) gives rid
// 31 and one alert of kind "crisis" with count 4 and mark 11. The kind is pasted in without
// escaping, so it must be plain text.
std::string notify(const std::string& kind, std::int64_t count, std::int64_t mark, int rid = 5) {
  return R"({"v":1,"rid":)" + std::to_string(rid) + R"(,"type":"notify","alerts":[{"kind":")" + kind + R"(","count":)" +
         std::to_string(count) + R"(,"mark":)" + std::to_string(mark) + "}]}";
}

const std::string statusRequest = R"({"v":1,"rid":2,"type":"status"})";

// A reply whose marks are absent or of another type gives an empty dictionary, so a comparison
// fails normally instead of following a null pointer.
PlistDictionary marksOf(const PlistDictionary& reply) {
  auto found = reply.find("marks");
  const auto* marks = found == reply.end() ? nullptr : found->second.as<PlistDictionary>();
  return marks ? *marks : PlistDictionary{};
}

// `kept` is the stored state before the message. `keptAfter` is expected twice, in the reply and
// in the store.
struct NotifyCase {
  const char* why;
  PlistDictionary kept;
  NotificationAuthorization authorization;
  std::string kind;
  std::int64_t mark;
  std::vector<std::string> shown;
  std::int64_t keptAfter;
};

// Moving the mark and showing a notification are separate decisions. With 10 kept, mark 11 is
// stored as 11 even when notifications are denied, so allowing them later does not bring up old
// items; mark 9 changes nothing. With no mark kept, 11 is stored silently, as there is nothing to
// compare it with.
TEST(AdminAlerts, OneNotificationPerNewerMarkOfASwitchedOnQueueWhenAllowed) {
  using enum NotificationAuthorization;
  const std::vector<NotifyCase> cases{
      {"newer crisis mark", {{"crisis", 10}}, authorized, "crisis", 11, {"qlm-alert-crisis-11"}, 11},
      {"equal mark: nothing", {{"crisis", 10}}, authorized, "crisis", 10, {}, 10},
      {"older mark: nothing, the kept one stays", {{"crisis", 10}}, authorized, "crisis", 9, {}, 10},
      {"first report only sets the baseline", {}, authorized, "crisis", 11, {}, 11},
      {"refills are off by default: the mark still advances", {{"refills", 3}}, authorized, "refills", 4, {}, 4},
      {"denied: the mark advances, nothing shown", {{"crisis", 10}}, denied, "crisis", 11, {}, 11},
      {"never asked: the mark advances, nothing shown", {{"crisis", 10}}, notDetermined, "crisis", 11, {}, 11},
  };
  for (const auto& row : cases) {
    Shell shell(admin({{"qlm.alertMarks", row.kept}}));
    shell.showMain("/admin");
    shell.sim.notifications.authorization = row.authorization;
    // The count is 4 in each row, as the mark alone decides here. Rid 31 differs from the helper's
    // default of 5, so the reply has to echo this very request.
    const auto reply = postAndReply(shell, "qlmAdminAlerts", notify(row.kind, 4, row.mark, 31));
    EXPECT_EQ(number(reply, "rid"), 31) << row.why;
    EXPECT_EQ(number(marksOf(reply), row.kind), row.keptAfter) << row.why;
    EXPECT_EQ(shell.sim.notifications.deliveredIdentifiers(), row.shown) << row.why;
    const auto& stored = *shell.sim.store.store.at("qlm.alertMarks").as<PlistDictionary>();
    EXPECT_EQ(stored.at(row.kind), PlistValue(row.keptAfter)) << row.why << ": written after every notify";
  }
}

TEST(AdminAlerts, TheCrisisNotificationHasItsCountTitlePlaceSoundAndThread) {
  Shell shell(admin({{"qlm.alertMarks", PlistDictionary{{"crisis", 10}, {"messages", 1}}}}));
  shell.showMain("/admin");
  auto settings = shell.app->currentSettings();
  // The second alert needs its switch on, or its newer mark would be stored without a
  // notification.
  settings.adminAlerts.insert(AdminAlertKind::messages);
  shell.app->applySettings(settings);
  // One message carries two newer marks, crisis from 10 to 11 and messages from 1 to 2. Both
  // requests are expected, in the order of the message.
  postAndReply(shell, "qlmAdminAlerts",
               R"({"v":1,"rid":1,"type":"notify","alerts":[{"kind":"crisis","count":4,"mark":11},)"
               R"({"kind":"messages","count":1,"mark":2}]})");
  ASSERT_EQ(shell.sim.notifications.requests.size(), 2u);
  const auto& crisis = shell.sim.notifications.requests[0];
  EXPECT_EQ(crisis.content.title, "4 new crisis events");
  EXPECT_EQ(crisis.content.body, "Open the Crisis board.");
  EXPECT_TRUE(crisis.content.sound);
  EXPECT_EQ(crisis.content.userInfoKey, "alertKind");
  EXPECT_EQ(crisis.content.userInfoValue, "crisis");
  EXPECT_EQ(crisis.content.threadIdentifier, "org.quellmoor.admin.alerts");
  EXPECT_FALSE(crisis.triggerSeconds) << "shown at once";
  EXPECT_FALSE(shell.sim.notifications.requests[1].content.sound) << "only the urgent queues sound";
}

// A page that floods one queue: one notification for it, always with the
// newest count, sounding once a minute at most; another queue keeps its own.
TEST(AdminAlerts, AFloodShowsOneNotificationPerQueueWithTheNewestCountAndSoundsOnceAMinute) {
  Shell shell(admin({{"qlm.alertMarks", PlistDictionary{{"crisis", 10}, {"safety", 10}}}}));
  shell.showMain("/admin");
  // Counts stop at 999; each report's differs from the one before.
  for (int i = 1; i <= 1000; ++i) postAndReply(shell, "qlmAdminAlerts", notify("crisis", i / 2 + 1, 10 + i, i));
  EXPECT_EQ(shell.sim.notifications.deliveredIdentifiers(), std::vector<std::string>{"qlm-alert-crisis-1010"});
  const auto& requests = shell.sim.notifications.requests;
  ASSERT_EQ(requests.size(), 1000u);
  EXPECT_EQ(requests.back().content.title, "501 new crisis events");
  EXPECT_TRUE(std::all_of(requests.begin(), requests.end(),
                          [](const auto& request) { return request.replaceKey == "qlm-alert-crisis"; }));
  auto sounded = [&] {
    return std::count_if(requests.begin(), requests.end(), [](const auto& request) { return request.content.sound; });
  };
  EXPECT_EQ(sounded(), 1) << "once in the first minute";
  EXPECT_TRUE(requests.front().content.sound) << "the first report sounds at once";

  postAndReply(shell, "qlmAdminAlerts", notify("safety", 1, 11));
  EXPECT_EQ(sounded(), 2) << "another queue has its own minute";
  shell.sim.queue.advance(59);
  postAndReply(shell, "qlmAdminAlerts", notify("crisis", 502, 1011));
  EXPECT_EQ(sounded(), 2) << "59 s after the crisis sound";
  shell.sim.queue.advance(1);
  postAndReply(shell, "qlmAdminAlerts", notify("crisis", 503, 1012));
  EXPECT_EQ(sounded(), 3) << "a minute after it";
  EXPECT_EQ(shell.sim.notifications.deliveredIdentifiers(),
            (std::vector<std::string>{"qlm-alert-safety-11", "qlm-alert-crisis-1012"}));
}

// The first run moves the mark from 10 to 12, and its store is copied out before that shell is
// destroyed. The second run starts from the copy: the status reply must already say 12, and
// reporting 12 again must stay silent.
TEST(AdminAlerts, MarksSurviveARestartSoTheSameItemNeverNotifiesTwice) {
  PlistStore stored;
  {
    Shell first(admin({{"qlm.alertMarks", PlistDictionary{{"crisis", 10}}}}));
    first.showMain("/admin");
    postAndReply(first, "qlmAdminAlerts", notify("crisis", 2, 12));
    EXPECT_EQ(first.sim.notifications.requests.size(), 1u);
    stored = first.sim.store.store;
  }
  Shell second(admin(stored));
  second.showMain("/admin");
  EXPECT_EQ(marksOf(postAndReply(second, "qlmAdminAlerts", statusRequest)), (PlistDictionary{{"crisis", 12}}));
  postAndReply(second, "qlmAdminAlerts", notify("crisis", 2, 12));
  EXPECT_TRUE(second.sim.notifications.requests.empty());
}

// The center refuses the notification, yet the mark still goes from 10 to 11. The failure
// therefore shows up as one log line, with the error's domain and code, and the item is not
// announced again.
TEST(AdminAlerts, AFailedAddIsLoggedAndTheMarkStaysAccepted) {
  Shell shell(admin({{"qlm.alertMarks", PlistDictionary{{"crisis", 10}}}}));
  shell.showMain("/admin");
  shell.sim.notifications.addError = NotificationError{"QLMNotificationServer", 2};
  const auto reply = postAndReply(shell, "qlmAdminAlerts", notify("crisis", 1, 11));
  EXPECT_EQ(number(marksOf(reply), "crisis"), 11);
  EXPECT_EQ(std::count(shell.sim.log.lines.begin(), shell.sim.log.lines.end(),
                       "[qlm] notification not shown (QLMNotificationServer 2)"),
            1);
}

// `asked` is the number of permission requests after two status messages in the same run.
struct AskCase {
  const char* why;
  bool hidden;
  bool locked;
  bool switchesOn;
  NotificationAuthorization authorization;
  int asked;
};

// Each row after the first changes a single condition of the case that asks, so a failing row
// points to the condition that was missed.
TEST(AdminAlerts, TheStatusRequestAsksOnceAndOnlyWhenTheQuestionCanBeSeen) {
  using enum NotificationAuthorization;
  const std::vector<AskCase> cases{
      {"visible, unlocked, a switch on, never asked", false, false, true, notDetermined, 1},
      {"hidden", true, false, true, notDetermined, 0},
      {"locked", false, true, true, notDetermined, 0},
      {"every switch off", false, false, false, notDetermined, 0},
      {"already denied", false, false, true, denied, 0},
      {"already allowed", false, false, true, authorized, 0},
  };
  for (const auto& row : cases) {
    Shell shell(admin());
    shell.showMain("/admin");
    shell.sim.notifications.authorization = row.authorization;
    if (!row.switchesOn) {
      auto settings = shell.app->currentSettings();
      settings.adminAlerts.clear();
      shell.app->applySettings(settings);
    }
    if (row.locked) shell.lock();
    if (row.hidden) shell.sim.app.hidden = true;
    postAndReply(shell, "qlmAdminAlerts", statusRequest);
    // Posted a second time on purpose: the first row must still count 1, not 2.
    postAndReply(shell, "qlmAdminAlerts", statusRequest);
    EXPECT_EQ(shell.sim.notifications.authorizationRequests, row.asked) << row.why << ": at most once a run";
  }
}

// An earlier denial stops the status request from asking, but not the button: two presses make two
// requests. The lock does stop it, so the count is still 2 after the third press.
TEST(AdminAlerts, TheSettingsButtonAsksWheneverUnlockedAndRefreshesTheStatus) {
  Shell shell(admin());
  shell.showMain("/admin");
  shell.sim.notifications.authorization = NotificationAuthorization::denied;
  shell.app->askNotificationPermission();
  shell.app->askNotificationPermission();
  shell.sim.run();
  EXPECT_EQ(shell.sim.notifications.authorizationRequests, 2);
  EXPECT_EQ(shell.settingsRefreshes, 2) << "after each answer";
  shell.lock();
  shell.app->askNotificationPermission();
  shell.sim.run();
  EXPECT_EQ(shell.sim.notifications.authorizationRequests, 2) << "not while locked";

  Shell client;
  client.showMain("/portal");
  client.app->askNotificationPermission();
  client.app->alertSwitchedOn();
  client.sim.run();
  EXPECT_EQ(client.sim.notifications.authorizationRequests, 0) << "the client app has no alerts";
}

// The bodies are an empty text, a notify without alerts and a status that carries alerts. The
// shell starts without stored marks, so the missing key afterwards proves that nothing was
// written.
TEST(AdminAlerts, BadMessagesForeignSendersAndTheClientFlavorAreRefused) {
  Shell shell(admin());
  shell.showMain("/admin");
  for (const char* body :
       {"", R"({"v":1,"rid":1,"type":"notify","alerts":[]})", R"({"v":1,"rid":1,"type":"status","alerts":[]})"}) {
    EXPECT_TRUE(postIsRefused(shell, "qlmAdminAlerts", body)) << body;
  }
  EXPECT_EQ(shell.sim.store.store.count("qlm.alertMarks"), 0u) << "no state changes";
  Shell client;
  client.showMain("/portal");
  EXPECT_TRUE(postIsRefused(client, "qlmAdminAlerts", statusRequest));
}

// `goAtClick` holds the targets the page has received right after the click, before any unlock.
struct AlertClickCase {
  const char* why;
  bool locked;
  std::vector<std::string> goAtClick;
};

TEST(AdminAlertClicks, AClickOpensTheQueuesPlaceNowOrRightAfterTheUnlock) {
  const std::vector<AlertClickCase> cases{
      {"unlocked: at once", false, {"crisis"}},
      {"locked: forward, nothing delivered yet", true, {}},
  };
  for (const auto& row : cases) {
    Shell shell(admin({{"qlm.alertMarks", PlistDictionary{{"crisis", 10}}}}));
    shell.showMain("/admin");
    // The click below finds the notification by its identifier, made of the kind and the mark, so
    // a newer mark has to be reported first.
    postAndReply(shell, "qlmAdminAlerts", notify("crisis", 1, 11));
    if (row.locked) shell.lock();
    // With the window minimized and the app inactive, the click itself has to bring both back.
    shell.mainWindow().miniaturize();
    shell.sim.app.active = false;
    ASSERT_TRUE(shell.sim.notifications.click("qlm-alert-crisis-11")) << row.why;
    // The response is completed at the click, even in the locked row, where the place is delivered
    // only after the unlock.
    EXPECT_EQ(shell.sim.notifications.completedResponses, 1) << row.why;
    EXPECT_TRUE(shell.sim.app.active) << row.why;
    EXPECT_FALSE(shell.mainWindow().isMiniaturized()) << row.why;
    EXPECT_EQ(goTargets(shell.main()), row.goAtClick) << row.why;
    if (row.locked) {
      shell.unlock();
      EXPECT_EQ(goTargets(shell.main()), std::vector<std::string>{"crisis"}) << row.why;
    }
  }
}

// The click comes before the launch. Exactly one load is expected, so the refill queue takes the
// place of the usual first page and is not loaded after it.
TEST(AdminAlertClicks, AClickThatStartsTheAppMakesThePlaceTheFirstPage) {
  LaunchOptions options = admin();
  options.launch = false;
  Shell shell(options);
  shell.sim.notifications.clickThatLaunches({true, "qlm-alert-refills-4", "alertKind", "refills"});
  shell.launch();
  ASSERT_EQ(shell.main().loads.size(), 1u);
  EXPECT_EQ(shell.main().loads[0].url, site("/admin?tab=medications&sub=refillQueue"));
}

// An alert click needs both an actual click and the user info key "alertKind". The second row has
// an alert's identifier but the key "kind", and the third was dismissed; neither may run a script
// or load a page, though each response is still completed.
TEST(AdminAlertClicks, OnlyTheUserInfoKindCountsAndReminderClicksAreNotAlerts) {
  const std::vector<std::pair<const char*, NotificationResponse>> cases{
      {"a reminder in the admin app", {true, "qlm-reminder-a", "kind", "journal"}},
      {"an alert identifier without the user info kind", {true, "qlm-alert-crisis-5", "kind", "crisis"}},
      {"dismissed", {false, "qlm-alert-crisis-5", "alertKind", "crisis"}},
  };
  for (const auto& [why, response] : cases) {
    Shell shell(admin());
    shell.showMain("/admin");
    const auto loads = shell.main().loads.size();
    shell.sim.notifications.clickThatLaunches(response);
    EXPECT_EQ(shell.sim.notifications.completedResponses, 1) << why;
    EXPECT_TRUE(shell.main().scripts.empty()) << why;
    EXPECT_EQ(shell.main().loads.size(), loads) << why;
  }
  Shell shell(admin());
  shell.showMain("/admin");
  // The identifier says crisis and the user info says safety. The page is sent to "dashboard", not
  // to "crisis", which shows which of the two is used.
  shell.sim.notifications.clickThatLaunches({true, "qlm-alert-crisis-5", "alertKind", "safety"});
  EXPECT_EQ(goTargets(shell.main()), std::vector<std::string>{"dashboard"}) << "the user info names the queue";
}

}  // namespace
}  // namespace qlm::testing
