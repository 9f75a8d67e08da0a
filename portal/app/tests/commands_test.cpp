#include "portal/app/menu_lock.hpp"
#include "portal/app/tests/shell_fixture.hpp"

#include <set>

#include <functional>

namespace qlm::testing {
namespace {

// The options keep only a pointer, so the flavor object has to outlive every shell started with
// them.
LaunchOptions admin() {
  LaunchOptions options;
  options.flavor = &AppFlavor::admin();
  return options;
}

struct NewItemCase {
  const char* reason;
  std::string mainPage;  // a site path, or "offline"
  bool locked;
  bool enabled;
};

TEST(PageCommands, NewIsEnabledOnlyOnTheSignedInConsoleAndUnlocked) {
  // The console is matched by whole path segments: "/admin" and "/admin/clients/7" count, while
  // "/administrator" shares the first letters but is another place.
  const std::vector<NewItemCase> cases{
      {"console home", "/admin", false, true},
      {"below the console", "/admin/clients/7", false, true},
      {"sign-in page", "/signin", false, false},
      {"offline page", "offline", false, false},
      {"locked on the console", "/admin", true, false},
      {"a path that only starts like the console", "/administrator", false, false},
  };
  for (const auto& row : cases) {
    Shell shell(admin());
    // "offline" is a marker, not a path: that page is a local file, so its load is finished
    // directly with a file URL.
    if (row.mainPage == "offline") {
      shell.main().finishLoad(*Url::fileUrl(offlinePath));
    } else {
      shell.showMain(row.mainPage);
    }
    // Locked only after the load, so the locked row differs from the first one by nothing but the
    // lock.
    if (row.locked) shell.lock();
    EXPECT_EQ(shell.sim.app.isEnabled("File", "New…"), row.enabled) << row.reason;
    // The control: Close Window stays enabled in every row, so a disabled New… cannot come from a
    // menu that is off as a whole.
    EXPECT_TRUE(shell.sim.app.isEnabled("File", "Close Window")) << row.reason;
  }
}

// What the File menu shows, not what validation would say: the app asks
// again on each change of what the answer reads, at no other time.
TEST(PageCommands, TheShownStateFollowsEveryChangeOfTheLockAndTheMainPagesAddress) {
  Shell shell(admin());
  struct Step {
    const char* why;
    std::function<void(Shell&)> act;
    bool enabled;
  };
  // The steps share one shell and build on each other. "unlocked" expects true only because an
  // earlier step left the address at "/admin/clients/7". The expected value flips at every step,
  // so a missed refresh fails at the very step that caused it.
  const std::vector<Step> steps{
      {"before the first load", [](Shell&) {}, false},
      {"the console loaded", [](Shell& s) { s.showMain("/admin"); }, true},
      {"the console moved to the sign-in form without a load",
       [](Shell& s) { s.main().changeUrlInPage(site("/signin")); }, false},
      {"back below the console without a load", [](Shell& s) { s.main().changeUrlInPage(site("/admin/clients/7")); },
       true},
      {"locked", [](Shell& s) { s.lock(); }, false},
      {"unlocked", [](Shell& s) { s.unlock(); }, true},
      {"the offline page after a failed load", [](Shell& s) { s.main().finishLoad(*Url::fileUrl(offlinePath)); },
       false},
      {"the console again", [](Shell& s) { s.showMain("/admin"); }, true},
  };
  for (const auto& step : steps) {
    step.act(shell);
    EXPECT_EQ(shell.sim.app.isShownEnabled("File", "New…"), step.enabled) << step.why;
    EXPECT_EQ(shell.sim.app.isShownEnabled("File", "Search…"), step.enabled) << step.why;
    EXPECT_TRUE(shell.sim.app.isShownEnabled("File", "Close Window")) << step.why;
  }
}

// Under the cover only what moves, hides or ends the windows stays on; the
// rest comes back with the unlock. Every item of both flavors' menu bars.
TEST(MenuBar, UnderTheLockOnlyTheWindowAndQuitItemsStayEnabled) {
  const std::set<std::string> stayOn{"Hide Quellmoor", "Hide Quellmoor Admin", "Hide Others",  "Show All",
                                     "Quit Quellmoor", "Quit Quellmoor Admin", "Close Window", "Minimize",
                                     "Zoom",           "Bring All to Front"};
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    LaunchOptions options;
    options.flavor = flavor;
    Shell shell(options);
    shell.showMain(flavor->homePath);
    shell.lock();
    std::size_t items = 0;
    for (const auto& menu : shell.sim.app.mainMenu) {
      for (const auto& item : menu.items) {
        if (item.separator || !item.action || item.submenuRole == MenuRole::services) continue;
        ++items;
        EXPECT_EQ(shell.sim.app.isShownEnabled(menu.title, item.title), stayOn.count(item.title) > 0)
            << flavor->id << ": " << item.title << " under the lock";
      }
    }
    EXPECT_GE(items, 25u) << flavor->id;
    shell.unlock();
    for (const auto& menu : shell.sim.app.mainMenu) {
      for (const auto& item : menu.items) {
        if (item.separator || !item.action || item.action == MenuAction::runPageCommand) continue;
        EXPECT_TRUE(shell.sim.app.isShownEnabled(menu.title, item.title)) << flavor->id << ": " << item.title;
      }
    }
  }
}

TEST(MenuBar, TheLockAllowsOnlyTheWindowAndQuitActions) {
  struct Row {
    MenuAction action;
    bool allowed;
  };
  const Row rows[] = {
      {MenuAction::showAbout, false},
      {MenuAction::openAppSettings, false},
      {MenuAction::runPageCommand, false},
      {MenuAction::printFrontWindow, false},
      {MenuAction::reload, false},
      {MenuAction::goBack, false},
      {MenuAction::goForward, false},
      {MenuAction::zoomActualSize, false},
      {MenuAction::zoomIn, false},
      {MenuAction::zoomOut, false},
      {MenuAction::openHelp, false},
      {MenuAction::openCrisisSupport, false},
      {MenuAction::undo, false},
      {MenuAction::redo, false},
      {MenuAction::cut, false},
      {MenuAction::copy, false},
      {MenuAction::paste, false},
      {MenuAction::selectAll, false},
      {MenuAction::openDockPlace, true},
      {MenuAction::hide, true},
      {MenuAction::hideOtherApplications, true},
      {MenuAction::unhideAllApplications, true},
      {MenuAction::terminate, true},
      {MenuAction::performClose, true},
      {MenuAction::performMiniaturize, true},
      {MenuAction::performZoom, true},
      {MenuAction::arrangeInFront, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(lockAllowsMenuAction(row.action), row.allowed) << static_cast<int>(row.action);
  }
}

TEST(PageCommands, AnIdleAppSchedulesNothingAndAsksTheMenusNothing) {
  Shell shell(admin());
  shell.showMain("/admin");
  // Moves the clock to the reveal deadline first, so that a timer belonging to the page load is
  // not counted as idle work.
  shell.sim.queue.advance(pageRevealDeadline);
  EXPECT_EQ(shell.sim.queue.delayedCount(), 0u) << "no timer left once the page is shown";
  // Loading the page asks the menus too, so the count is taken here and only compared, not
  // expected to be zero.
  const int validations = shell.sim.app.menuValidations;
  shell.sim.queue.advance(3600);
  EXPECT_EQ(shell.sim.app.menuValidations, validations) << "an hour idle asks the menus nothing";
  EXPECT_TRUE(shell.sim.app.isShownEnabled("File", "New…"));
}

TEST(PageCommands, NewAndSearchRaiseTheirTargets) {
  Shell shell(admin());
  shell.showMain("/admin");
  EXPECT_TRUE(shell.sim.app.choose("File", "New…"));
  EXPECT_TRUE(shell.sim.app.choose("File", "Search…"));
  // The targets are compared in order, so each command must raise its own target exactly once.
  EXPECT_EQ(goTargets(shell.main()), (std::vector<std::string>{"new", "search"}));
}

TEST(PageCommands, AForgedNewItemInTheClientRaisesNothing) {
  Shell shell;
  shell.showMain("/portal");
  // Built by hand and passed straight to the handler, so no menu state can stop it. The handler
  // itself has to refuse a page command in this flavor, even for "new", which the admin app does
  // raise.
  MenuItem forged;
  forged.action = MenuAction::runPageCommand;
  forged.representedObject = "new";
  shell.app->performMenuAction(forged);
  forged.representedObject = "Settings";
  shell.app->performMenuAction(forged);
  EXPECT_TRUE(shell.main().scripts.empty());
}

TEST(DockMenu, ListsTheFlavorsPlacesInOrder) {
  Shell shell;
  auto menu = shell.sim.app.dockMenu();
  ASSERT_TRUE(menu);
  // Ends the test on a wrong count, because items[15] below would otherwise read past the end.
  ASSERT_EQ(menu->items.size(), 16u);
  EXPECT_EQ(menu->items[0].title, "Home");
  EXPECT_EQ(menu->items[15].representedObject, std::optional<std::string>("settings"));
  EXPECT_FALSE(menu->items[0].keyEquivalent);
}

TEST(DockMenu, APlaceBringsTheWindowForwardAndGoesThere) {
  Shell shell;
  shell.showMain("/portal");
  // Minimized and inactive to begin with, so that the choice has to undo both before the place is
  // seen.
  shell.mainWindow().miniaturize();
  shell.sim.app.active = false;
  EXPECT_TRUE(shell.sim.app.chooseDockItem("Journal"));
  EXPECT_TRUE(shell.sim.app.active);
  EXPECT_FALSE(shell.mainWindow().isMiniaturized());
  EXPECT_EQ(goTargets(shell.main()), std::vector<std::string>{"journal"});
}

TEST(DockMenu, TwoPlacesChosenWhileLockedDeliverOnlyTheSecondAfterUnlockAfterAPendingReminder) {
  Shell shell;
  shell.showMain("/portal");
  shell.lock();
  shell.mainWindow().miniaturize();
  shell.sim.app.active = false;
  shell.sim.app.chooseDockItem("Journal");
  EXPECT_TRUE(shell.sim.app.active) << "forward although locked";
  EXPECT_FALSE(shell.mainWindow().isMiniaturized());
  EXPECT_TRUE(shell.mainWindow().isKey());
  // There is one slot for a Dock place, so this choice replaces "journal" and only "messages"
  // waits for the unlock.
  shell.sim.app.chooseDockItem("Messages");
  // Set after both Dock choices yet opened before the place, which shows that the order on unlock
  // goes by kind and not by arrival.
  shell.app->setPendingReminderPathForTesting("/portal/todo");
  EXPECT_TRUE(shell.main().scripts.empty()) << "nothing changes while locked";
  EXPECT_EQ(shell.app->pendingPlaces().dockTarget, std::optional<std::string>("messages"));
  shell.unlock();
  EXPECT_EQ(shell.reminderOpens, std::vector<std::string>{"/portal/todo"});
  // The recorded number is how many scripts the main page had when the reminder opened; 0 means
  // the place had not been sent yet.
  EXPECT_EQ(shell.scriptsBeforeReminder, std::vector<std::size_t>{0}) << "the reminder before the place";
  EXPECT_EQ(goTargets(shell.main()), std::vector<std::string>{"messages"});
  // Both slots must be empty after delivery, or a later unlock could send the same place or
  // reminder again.
  EXPECT_FALSE(shell.app->pendingPlaces().dockTarget);
  EXPECT_FALSE(shell.app->pendingPlaces().reminderPath);
}

TEST(DockMenu, ReminderComesFirstAndTheAlertPlaceLastAfterUnlock) {
  Shell shell;
  shell.showMain("/portal");
  shell.lock();
  shell.app->setPendingReminderPathForTesting("/portal/todo");
  ASSERT_TRUE(shell.sim.app.chooseDockItem("Journal"));
  // The alert place has a slot of its own: unlike a second Dock choice it does not replace
  // "journal", so both arrive, with "billing" last.
  shell.app->setPendingAlertPlaceForTesting(AdminAlertPlace{"billing", "/portal?tab=billing"});
  shell.unlock();
  EXPECT_EQ(shell.reminderOpens, std::vector<std::string>{"/portal/todo"});
  EXPECT_EQ(shell.scriptsBeforeReminder, std::vector<std::size_t>{0}) << "the reminder before any place";
  EXPECT_EQ(goTargets(shell.main()), (std::vector<std::string>{"journal", "billing"}));
}

TEST(Zoom, TheViewMenuZoomsTheFrontPageOnlyAndNotWhileLocked) {
  Shell shell;
  // The child is in front once opened, so the first zoom goes to it and the main page stays at
  // 1.0.
  auto child = shell.openChild();
  shell.sim.app.choose("View", "Zoom In");
  EXPECT_DOUBLE_EQ(child->pageZoom(), 1.1);
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 1.0);
  shell.mainWindow().makeKeyAndOrderFront();
  shell.sim.app.choose("View", "Zoom Out");
  // One step down from 1.0 gives 0.9. Had the child's 1.1 been shared between the pages, the
  // result would be 1.0.
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 0.9);
  shell.sim.app.choose("View", "Actual Size");
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 1.0);
  shell.lock();
  shell.sim.app.choose("View", "Zoom In");
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 1.0);
  EXPECT_TRUE(shell.sim.store.writes.empty()) << "zoom is not stored";
}

}  // namespace
}  // namespace qlm::testing
