#include "uninstaller/controller/uninstaller_controller.hpp"

#include <gtest/gtest.h>

#include "tests/fakes.hpp"
#include "uninstaller/controller/removal_run.hpp"

namespace qlm {
namespace {

using UninstallPolicy::Copy;
const std::string home = "/home/me";
const Copy currentClient{"/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5", ""};
const Copy currentAdmin{"/Applications/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", ""};
const Copy oldClient{"/home/me/Downloads/Quellmoor.app", "org.quellmoor.portal", "", ""};
const Copy oldAdmin{"/Applications/Old/Quellmoor Admin.app", "org.quellmoor.admin", "1.9", ""};

class Controller : public testing::Test {
 protected:
  void found(const std::vector<Copy>& copies) {
    for (const auto& copy : copies) discovery.bundles[copy.path] = {copy.bundleID, copy.version};
    controller.launched();
    EXPECT_FALSE(view.controlsEnabled) << "searching";
    EXPECT_EQ(view.status, "Looking for copies of the apps\u2026");
    queues.drain();
  }
  void tickOnly(const std::vector<bool>& ticks) {
    for (std::size_t i = 0; i < ticks.size(); ++i) controller.copyBoxToggled(i, ticks[i]);
  }

  test::FakeView view;
  test::FakeDiscovery discovery;
  test::FakeActions actions;
  test::ManualQueues queues;
  UninstallerController controller{view, {discovery, actions, queues}, home, std::nullopt};
};

TEST_F(Controller, ListsCopiesWithOldOnesTickedAndCountsThem) {
  found({currentClient, oldClient});
  EXPECT_EQ(view.status, "Found 2 copies. Old copies are selected.");
  EXPECT_TRUE(view.controlsEnabled);
  EXPECT_EQ(view.boxes,
            (std::vector<CopyBox>{
                {"Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)", "/Applications/Quellmoor.app"},
                {"Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)", "~/Downloads/Quellmoor.app"}}))
      << "current first; no double space without a version";
  EXPECT_EQ(view.ticked, (std::vector<bool>{false, true}));
  EXPECT_EQ(actions.log,
            (std::vector<std::string>{"found /Applications/Quellmoor.app", "found /home/me/Downloads/Quellmoor.app"}));
}

TEST_F(Controller, OneCopyIsSingularAndNoneLeavesOnlyQuit) {
  found({oldClient});
  EXPECT_EQ(view.status, "Found 1 copy. Old copies are selected.");
  test::FakeView emptyView;
  test::ManualQueues emptyQueues;
  test::FakeDiscovery nothing;
  UninstallerController empty{emptyView, {nothing, actions, emptyQueues}, home, std::nullopt};
  actions.log.clear();
  empty.launched();
  emptyQueues.drain();
  EXPECT_EQ(emptyView.status, "No copies of Quellmoor or Quellmoor Admin were found on this Mac.");
  EXPECT_FALSE(emptyView.controlsEnabled);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"found-none /home/me"}));
  empty.confirmRemoval();
  EXPECT_TRUE(emptyView.alerts.empty());
}

TEST_F(Controller, StatusSaysWhenTheSearchWasCutShort) {
  discovery.cutShort = true;
  found({currentClient, oldClient});
  EXPECT_EQ(view.status,
            "Found 2 copies. Old copies are selected. The search took too long and stopped before it had looked "
            "everywhere, so a copy may be missing.");
  test::FakeView emptyView;
  test::ManualQueues emptyQueues;
  test::FakeDiscovery nothing;
  nothing.cutShort = true;
  UninstallerController empty{emptyView, {nothing, actions, emptyQueues}, home, std::nullopt};
  empty.launched();
  emptyQueues.drain();
  EXPECT_EQ(emptyView.status,
            "No copies of Quellmoor or Quellmoor Admin were found on this Mac. The search took too long and stopped "
            "before it had looked everywhere, so a copy may be missing.");
}

TEST_F(Controller, NothingTickedAsksToChooseAndShowsNoAlert) {
  found({currentClient, currentAdmin});
  EXPECT_EQ(view.ticked, (std::vector<bool>{false, false}));
  controller.confirmRemoval();
  EXPECT_EQ(view.status, "Choose at least one copy to remove.");
  EXPECT_TRUE(view.alerts.empty());
}

TEST_F(Controller, KeyBoxShowsOnlyWhileEveryAdminCopyIsTicked) {
  found({currentAdmin, oldAdmin, oldClient});
  EXPECT_FALSE(view.keyVisible) << "old admin ticked, current one not";
  controller.copyBoxToggled(0, true);
  EXPECT_TRUE(view.keyVisible);
  EXPECT_FALSE(view.keyTicked) << "its tick is left as it was";
  controller.keyBoxToggled(true);
  controller.copyBoxToggled(2, false);
  EXPECT_TRUE(view.keyVisible) << "client copies do not matter";
  EXPECT_TRUE(controller.keyBoxTicked());
  controller.copyBoxToggled(1, false);
  EXPECT_FALSE(view.keyVisible);
  EXPECT_FALSE(view.keyTicked) << "hidden and unticked";
  controller.chooseAll();
  EXPECT_EQ(view.ticked, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(view.keyVisible);
  EXPECT_FALSE(view.keyTicked);
  controller.chooseOld();
  EXPECT_EQ(view.ticked, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(view.keyVisible);
}

TEST_F(Controller, ConfirmationListsCopiesDataAndStaySignedIn) {
  found({currentClient, oldClient, oldAdmin});
  actions.existing = {"/home/me/Library/Caches/org.quellmoor.portal", "/home/me/.config/org.quellmoor.portal"};
  controller.chooseAll();
  controller.confirmRemoval();
  ASSERT_EQ(view.alerts.size(), 1u);
  EXPECT_EQ(view.alerts[0].message, "Move these 3 copies to the Trash?");
  EXPECT_EQ(view.alerts[0].informativeText,
            "\u2022 Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)\n"
            "\u2022 Quellmoor Admin 1.9 \u2014 /Applications/Old/Quellmoor Admin.app (old copy)\n"
            "\u2022 Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)\n"
            "And what the app kept in your Library folder:\n"
            "\u2022 ~/Library/Caches/org.quellmoor.portal\n"
            "\u2022 ~/.config/org.quellmoor.portal\n"
            "\u2022 \u201cStay signed in on this Mac\u201d, if it was on\n\n"
            "A copy that is open is asked to quit first. You can put anything back from the Trash.");
  EXPECT_EQ(view.alerts[0].buttons, (std::vector<std::string>{"Move to Trash", "Cancel"}));
}

TEST_F(Controller, ConfirmationWithoutLibraryItemsStillNamesStaySignedIn) {
  found({currentClient, oldClient});
  controller.chooseAll();
  controller.confirmRemoval();
  ASSERT_EQ(view.alerts.size(), 1u);
  EXPECT_EQ(view.alerts[0].informativeText,
            "\u2022 Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)\n"
            "\u2022 Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)\n"
            "And what the app kept on this Mac:\n"
            "\u2022 \u201cStay signed in on this Mac\u201d, if it was on\n\n"
            "A copy that is open is asked to quit first. You can put anything back from the Trash.");
}

TEST_F(Controller, UntickedDataBoxListsOnlyTheCopies) {
  found({oldClient});
  actions.existing = {"/home/me/Library/Caches/org.quellmoor.portal"};
  controller.dataBoxToggled(false);
  controller.confirmRemoval();
  ASSERT_EQ(view.alerts.size(), 1u);
  EXPECT_EQ(view.alerts[0].message, "Move this copy to the Trash?");
  EXPECT_EQ(view.alerts[0].informativeText,
            "\u2022 Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)\n\n"
            "A copy that is open is asked to quit first. You can put anything back from the Trash.");
}

TEST_F(Controller, CancelLeavesEverythingAsItWas) {
  found({currentClient, oldClient});
  controller.confirmRemoval();
  view.answer(1);
  queues.drain();
  EXPECT_EQ(controller.state(), UninstallerController::State::choosing);
  EXPECT_TRUE(view.controlsEnabled);
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_EQ(view.ticked, (std::vector<bool>{false, true}));
}

TEST_F(Controller, KeepItStillRemovesTheCopiesButNotTheKey) {
  found({oldAdmin});
  controller.keyBoxToggled(true);
  controller.confirmRemoval();
  view.answer(0);
  queues.drain();
  ASSERT_EQ(view.alerts.size(), 2u);
  EXPECT_EQ(view.alerts[1].message, "Also remove this Mac\u2019s Touch ID sign-in to the Provider Console?");
  EXPECT_EQ(view.alerts[1].buttons, (std::vector<std::string>{"Keep it", "Remove sign-in"}));
  EXPECT_EQ(view.alerts[1].destructiveButton, 1u);
  view.answer(0);
  EXPECT_EQ(queues.main.size(), 1u) << "the answer hops to the main queue";
  queues.main.front()();
  queues.main.pop_front();
  EXPECT_EQ(view.status, "Removing\u2026");
  EXPECT_FALSE(view.controlsEnabled);
  EXPECT_FALSE(view.boxesEnabled);
  queues.drain();
  EXPECT_EQ(view.status, "Done.");
  ASSERT_TRUE(view.report);
  EXPECT_EQ(view.report->front(), "Removed 1 older copy of the app.");
  EXPECT_EQ(
      std::count(actions.calls.begin(), actions.calls.end(), "keychain org.quellmoor.staff-device-key.credential"), 0);
}

TEST_F(Controller, RemoveSignInRemovesTheKey) {
  found({oldAdmin});
  controller.keyBoxToggled(true);
  controller.confirmRemoval();
  view.answer(0);
  queues.drain();
  view.answer(1);
  queues.drain();
  ASSERT_TRUE(view.report);
  EXPECT_EQ(actions.calls.back(), "keychain org.quellmoor.staff-device-key.credential");
  EXPECT_EQ(view.report->at(view.report->size() - 2),
            "Removed this Mac\u2019s Touch ID sign-in. To end it for the practice too, remove this Mac in the "
            "console under Settings \u2192 My settings \u2192 Saved devices.");
}

class RemovalRun : public testing::Test {
 protected:
  std::vector<std::string> run(std::vector<Copy> chosen, std::vector<PracticeMacApp> dataApps, std::vector<Copy> found,
                               bool removeKey = false) {
    return runRemoval(actions, {std::move(chosen), std::move(dataApps), std::move(found), removeKey}, home);
  }
  test::FakeActions actions;
  const std::string closing =
      "Your account and your records are not changed. A log of what was done: ~/Library/Logs/Quellmoor Uninstaller.log";
};

TEST_F(RemovalRun, CurrentCopyLeftOpenKeepsTheAppsData) {
  Copy old2{"/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1.0", ""};
  actions.stillOpen = {currentClient.path};
  actions.existing = {"/home/me/Library/Caches/org.quellmoor.portal"};
  auto report = run({currentClient, old2, oldClient}, {UninstallPolicy::client}, {currentClient, old2, oldClient});
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 2 older copies of the app.",
                        "Left in place, because it is still open: /Applications/Quellmoor.app. Quit it, then run "
                        "this again.",
                        "Moved to the Trash: /Applications/Old/Quellmoor.app",
                        "Moved to the Trash: ~/Downloads/Quellmoor.app", closing}));
  EXPECT_EQ(actions.log, (std::vector<std::string>{"left-open /Applications/Quellmoor.app",
                                                   "trashed /Applications/Old/Quellmoor.app",
                                                   "trashed /home/me/Downloads/Quellmoor.app"}));
  EXPECT_EQ(
      std::count(actions.calls.begin(), actions.calls.end(), "trash /home/me/Library/Caches/org.quellmoor.portal"), 0);
}

TEST_F(RemovalRun, EveryCopyGoneRemovesDataAndStaySignedIn) {
  actions.existing = {"/home/me/Library/Caches/org.quellmoor.portal", "/home/me/.config/org.quellmoor.portal",
                      "/home/me/Library/WebKit/org.quellmoor.portal"};
  actions.trashResults["/home/me/Library/WebKit/org.quellmoor.portal"] = TrashNeedsAdministrator{};
  actions.dockTiles = 2;
  auto report = run({currentClient, oldClient}, {UninstallPolicy::client}, {currentClient, oldClient});
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 2 older copies of the app.", "Moved to the Trash: /Applications/Quellmoor.app",
                        "Moved to the Trash: ~/Downloads/Quellmoor.app",
                        "Couldn\u2019t move ~/Library/WebKit/org.quellmoor.portal.",
                        "Removed what Quellmoor kept in your Library folder.",
                        "Removed \u201cStay signed in on this Mac\u201d. To end it for the practice too, remove this "
                        "Mac in the portal under Settings \u2192 Sign-in & security.",
                        closing}));
  EXPECT_EQ(actions.log,
            (std::vector<std::string>{"trashed /Applications/Quellmoor.app", "trashed /home/me/Downloads/Quellmoor.app",
                                      "dock-tiles-removed-2 /home/me/Library/Preferences/com.apple.dock.plist",
                                      "failed-data /home/me/Library/WebKit/org.quellmoor.portal",
                                      "trashed-data /home/me/Library/Caches/org.quellmoor.portal",
                                      "trashed-data /home/me/.config/org.quellmoor.portal",
                                      "removed-stay-signed-in /home/me/Library/Keychains"}));
  EXPECT_EQ(actions.calls[1], "trash /Applications/Quellmoor.app");
  EXPECT_EQ(actions.calls[2], "forget /Applications/Quellmoor.app");
  EXPECT_EQ(actions.calls[3], "forget /T/Quellmoor.app") << "old path, then the path in the Trash";
}

TEST_F(RemovalRun, TheReminderTimerGoesFirstWithTheDataOfAnAppWhoseEveryCopyWent) {
  const std::string timer = "/home/me/.config/systemd/user/org.quellmoor.portal-notifications.timer";
  const std::string adminTimer = "/home/me/.config/systemd/user/org.quellmoor.admin-notifications.timer";
  actions.timers["org.quellmoor.portal"] = {timer, true};
  actions.timers["org.quellmoor.admin"] = {adminTimer, false};
  actions.existing = {"/home/me/.config/org.quellmoor.portal"};
  auto report = run({oldClient, oldAdmin}, {UninstallPolicy::client, UninstallPolicy::admin},
                    {oldClient, oldAdmin, currentAdmin});
  EXPECT_EQ(actions.log,
            (std::vector<std::string>{
                "trashed /home/me/Downloads/Quellmoor.app", "trashed /Applications/Old/Quellmoor Admin.app",
                "removed-reminder-timer " + timer, "trashed-data /home/me/.config/org.quellmoor.portal",
                "removed-stay-signed-in /home/me/Library/Keychains"}));
  EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "timer org.quellmoor.admin"), 0)
      << "a copy of the admin app is left: its timer stays";
  EXPECT_EQ(report[3], "Removed what Quellmoor kept in your Library folder.");

  actions.log.clear();
  report = run({oldAdmin}, {UninstallPolicy::admin}, {oldAdmin});
  EXPECT_EQ(actions.log, (std::vector<std::string>{"trashed /Applications/Old/Quellmoor Admin.app",
                                                   "failed-reminder-timer " + adminTimer}));
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 1 older copy of the app.", "Moved to the Trash: /Applications/Old/Quellmoor Admin.app",
                        "Couldn\u2019t remove ~/.config/systemd/user/org.quellmoor.admin-notifications.timer.",
                        "Removed what Quellmoor Admin kept in your Library folder.", closing}));
}

TEST_F(RemovalRun, CopiesNeedingAnAdministratorGoTogetherAndCountLikeTheOthers) {
  Copy locked2{"/Applications/Locked/Quellmoor.app", "org.quellmoor.portal", "1", ""};
  actions.trashResults[currentClient.path] = TrashNeedsAdministrator{};
  actions.trashResults[locked2.path] = TrashNeedsAdministrator{};
  actions.trashResults[oldClient.path] = TrashNotMoved{};
  actions.adminMoves = {currentClient.path};
  auto report = run({currentClient, locked2, oldClient}, {}, {currentClient, locked2, oldClient});
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 1 older copy of the app.",
                        "Couldn\u2019t move ~/Downloads/Quellmoor.app. Drag it to the Trash in the Finder.",
                        "Moved to the Trash: /Applications/Quellmoor.app",
                        "Couldn\u2019t move /Applications/Locked/Quellmoor.app. Drag it to the Trash in the Finder.",
                        closing}));
  EXPECT_NE(std::find(actions.calls.begin(), actions.calls.end(),
                      "admin /Applications/Quellmoor.app /Applications/Locked/Quellmoor.app"),
            actions.calls.end());
  EXPECT_EQ(actions.dockTilesAskedFor, (std::set<std::string>{currentClient.path}));
  EXPECT_EQ(actions.log,
            (std::vector<std::string>{"failed /home/me/Downloads/Quellmoor.app", "trashed /Applications/Quellmoor.app",
                                      "failed /Applications/Locked/Quellmoor.app"}));
}

TEST_F(RemovalRun, APackagedCopyIsLeftToThePackageManagerAndItsDataStillGoes) {
  Copy packaged{"/usr/lib/quellmoor/Quellmoor.app", "org.quellmoor.portal", "2.0.5", ""};
  actions.packaged[packaged.path] = {"quellmoor"};
  actions.existing = {"/home/me/.config/org.quellmoor.portal"};
  auto report = run({packaged, oldClient}, {UninstallPolicy::client}, {packaged, oldClient});
  EXPECT_EQ(report,
            (std::vector<std::string>{
                "Removed 1 older copy of the app.",
                "Left in place, because the system\u2019s package manager installed it: "
                "/usr/lib/quellmoor/Quellmoor.app. Remove it with: sudo apt remove quellmoor",
                "Moved to the Trash: ~/Downloads/Quellmoor.app", "Removed what Quellmoor kept in your Library folder.",
                "Removed \u201cStay signed in on this Mac\u201d. To end it for the practice too, remove this "
                "Mac in the portal under Settings \u2192 Sign-in & security.",
                closing}));
  EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "trash " + packaged.path), 0)
      << "never behind dpkg's back";
  EXPECT_EQ(actions.log.front(), "left-to-package-manager /usr/lib/quellmoor/Quellmoor.app");
  EXPECT_EQ(actions.dockTilesAskedFor, (std::set<std::string>{oldClient.path}));
}

TEST_F(RemovalRun, ThePackageServiceRemovesAPackagedCopyWhenItCan) {
  Copy packaged{"/usr/lib/quellmoor/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", ""};
  actions.packaged[packaged.path] = {"quellmoor-admin"};
  actions.packageService = true;
  auto report = run({packaged}, {}, {packaged});
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 1 older copy of the app.",
                        "Removed with its package quellmoor-admin: /usr/lib/quellmoor/Quellmoor Admin.app", closing}));
  EXPECT_NE(std::find(actions.calls.begin(), actions.calls.end(), "remove-packages quellmoor-admin"),
            actions.calls.end());
  EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "trash " + packaged.path), 0);
  EXPECT_EQ(actions.log, (std::vector<std::string>{"removed-package /usr/lib/quellmoor/Quellmoor Admin.app"}));
  EXPECT_EQ(actions.dockTilesAskedFor, (std::set<std::string>{packaged.path})) << "its dock tile goes too";
}

// Each removal through the package service asks for an administrator's
// password: both apps' packages go in one.
TEST_F(RemovalRun, BothPackagedCopiesAreRemovedInOnePackageRemoval) {
  Copy client{"/usr/lib/quellmoor/Quellmoor.app", "org.quellmoor.portal", "2.0.5", ""};
  Copy admin{"/usr/lib/quellmoor/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", ""};
  actions.packaged[client.path] = {"quellmoor"};
  actions.packaged[admin.path] = {"quellmoor-admin"};
  actions.packageService = true;
  auto report = run({client, oldClient, admin}, {}, {client, oldClient, admin});
  EXPECT_EQ(report, (std::vector<std::string>{"Removed 3 older copies of the app.",
                                              "Removed with its package quellmoor: /usr/lib/quellmoor/Quellmoor.app",
                                              "Moved to the Trash: ~/Downloads/Quellmoor.app",
                                              "Removed with its package quellmoor-admin: /usr/lib/quellmoor/"
                                              "Quellmoor Admin.app",
                                              closing}));
  EXPECT_EQ(std::count_if(actions.calls.begin(), actions.calls.end(),
                          [](const std::string& call) { return call.starts_with("remove-packages"); }),
            1);
  EXPECT_NE(std::find(actions.calls.begin(), actions.calls.end(), "remove-packages quellmoor quellmoor-admin"),
            actions.calls.end());
}

TEST_F(RemovalRun, ALineFeedInANameKeepsEachReportLineAndCheckBoxOnOneLine) {
  Copy crafted{"/home/me/Q\nMoved to the Trash: /Applications/Quellmoor.app", "org.quellmoor.portal", "", ""};
  actions.trashResults[crafted.path] = TrashNotMoved{};
  auto report = run({crafted}, {}, {crafted});
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0],
            "Couldn\u2019t move ~/Q\\x0AMoved to the Trash: /Applications/Quellmoor.app. Drag it to the Trash in "
            "the Finder.");
  test::FakeView view;
  test::FakeDiscovery discovery;
  test::ManualQueues queues;
  UninstallerController controller{view, {discovery, actions, queues}, home, std::nullopt};
  EXPECT_EQ(controller.label(crafted),
            "Quellmoor \u2014 ~/Q\\x0AMoved to the Trash: /Applications/Quellmoor.app (old copy)");
}

TEST_F(RemovalRun, NothingMovedHasNoSummaryAndKeychainFailuresAreReported) {
  actions.trashResults[oldAdmin.path] = TrashNotMoved{};
  actions.keychainResults["org.quellmoor.staff-device-key.credential"] = false;
  auto report = run({oldAdmin}, {UninstallPolicy::admin}, {oldAdmin}, true);
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Couldn\u2019t move /Applications/Old/Quellmoor Admin.app. Drag it to the Trash in the Finder.",
                        "This Mac\u2019s Touch ID sign-in was not removed. Remove this Mac in the console under "
                        "Settings \u2192 My settings \u2192 Saved devices, which ends it.",
                        closing}));
  EXPECT_EQ(actions.log.back(), "failed-console-sign-in /home/me/Library/Keychains");
  actions.log.clear();
  actions.keychainResults["org.quellmoor.device-grant"] = false;
  report = run({oldClient}, {UninstallPolicy::client}, {oldClient});
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[2], "Removed what Quellmoor kept in your Library folder.") << "also with no Library item";
  EXPECT_EQ(report[3], "\u201cStay signed in on this Mac\u201d was not removed. Remove this Mac in the portal under "
                       "Settings \u2192 Sign-in & security, which ends it.");
  EXPECT_EQ(actions.log.back(), "failed-stay-signed-in /home/me/Library/Keychains");
}

TEST_F(RemovalRun, ALogThatCannotBeWrittenStopsNothingAndTheClosingLineSaysSo) {
  actions.logWritable = false;
  auto report = run({oldClient}, {}, {currentClient, oldClient});
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Removed 1 older copy of the app.", "Moved to the Trash: ~/Downloads/Quellmoor.app",
                        "Your account and your records are not changed. The log of what was done could not be "
                        "written: ~/Library/Logs/Quellmoor Uninstaller.log"}));
  EXPECT_EQ(actions.calls[1], "trash /home/me/Downloads/Quellmoor.app");
}

}  // namespace
}  // namespace qlm
