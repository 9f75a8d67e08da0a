#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

TEST(Launch, FirstLoadIsHomeWithTheLongTimeout) {
  Shell shell;
  ASSERT_EQ(shell.main().loads.size(), 1u);
  EXPECT_EQ(shell.main().loads[0].url.absoluteString(), std::string(siteAddress) + "/portal");
  EXPECT_EQ(shell.main().loads[0].timeoutSeconds, 60.0);
  EXPECT_FALSE(shell.app->isLocked());
  shell.app->presentLockIfNeeded(true);
  EXPECT_FALSE(shell.app->isLocked()) << "a store that forgets everything starts unlocked";
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 0u);
}

// One start: the places waiting when the app launches and the path its first load must go to.
struct FirstAddressCase {
  const char* reason;
  std::optional<std::string> reminderPath;
  std::optional<AdminAlertPlace> alertPlace;
  std::string expectedPath;
};

TEST(Launch, FirstAddressPrefersAnOwnReminderPageThenTheAlertPlaceThenHome) {
  // A reminder path is used only if it is one of the app's own pages. //evil.example/portal would
  // resolve to another host although it starts with a slash and ends in /portal, so it falls back
  // to home. A reminder that is accepted beats the alert place.
  const std::vector<FirstAddressCase> cases{
      {"reminder to an own page", "/portal/journal", std::nullopt, "/portal/journal"},
      {"reminder path that is not an own page", "/billing-admin", std::nullopt, "/portal"},
      {"reminder path to another host", "//evil.example/portal", std::nullopt, "/portal"},
      {"reminder wins over the alert place", "/portal/todo", AdminAlertPlace{"inbox", "/portal?tab=inbox"},
       "/portal/todo"},
      {"alert place when no reminder", std::nullopt, AdminAlertPlace{"messages", "/portal?tab=messages"},
       "/portal?tab=messages"},
  };
  for (const auto& row : cases) {
    LaunchOptions options;
    options.pendingReminderPath = row.reminderPath;
    options.pendingAlertPlace = row.alertPlace;
    Shell shell(options);
    ASSERT_EQ(shell.main().loads.size(), 1u) << row.reason;
    EXPECT_EQ(shell.main().loads[0].url.absoluteString(), std::string(siteAddress) + row.expectedPath) << row.reason;
    // Launch uses up both places whichever of them won: a refused reminder or a beaten alert place
    // must not come back at a later step.
    EXPECT_FALSE(shell.app->pendingPlaces().reminderPath) << row.reason;
    EXPECT_FALSE(shell.app->pendingPlaces().alertPlace) << row.reason;
  }
}

TEST(Launch, AHangingFirstLoadStillRevealsThePageAfterFourSeconds) {
  Shell shell;
  EXPECT_EQ(shell.main().alpha(), 0.0);
  // 3.9 + 0.1 reaches the four-second deadline exactly, so the page is seen transparent just
  // before it and opaque at it, with a 0.18-second fade.
  shell.sim.queue.advance(3.9);
  EXPECT_EQ(shell.main().alpha(), 0.0);
  shell.sim.queue.advance(0.1);
  EXPECT_EQ(shell.main().alpha(), 1.0);
  EXPECT_EQ(shell.main().alphaAnimationSeconds, 0.18);
}

TEST(Launch, TheFirstFinishedLoadRevealsAndTheDeadlineThenDoesNothing) {
  Shell shell;
  shell.showMain("/portal");
  EXPECT_EQ(shell.main().alpha(), 1.0);
  EXPECT_TRUE(shell.app->isMainPageShown());
  // Cleared after the first reveal, so a value found here later could come only from a second one.
  shell.main().alphaAnimationSeconds.reset();
  shell.sim.queue.advance(4);
  EXPECT_FALSE(shell.main().alphaAnimationSeconds);
}

TEST(Launch, TheRevealDeadlineDoesNothingOnceTheDelegateIsGone) {
  Shell shell;
  auto page = shell.mainPtr();
  // Destroys the app while the deadline is still queued; the test holds the page on its own. The
  // queued work must notice that its owner has gone, which the page staying transparent shows.
  shell.app.reset();
  shell.sim.queue.advance(5);
  EXPECT_EQ(page->alpha(), 0.0);
}

TEST(Launch, MainWindowAndPageAreSetUpAsTheAppExpects) {
  Shell shell;
  const auto& windowSpec = shell.mainWindow().windowSpec;
  EXPECT_EQ(windowSpec.title, "Quellmoor");
  EXPECT_EQ(windowSpec.contentSize.width, 1180);
  EXPECT_EQ(windowSpec.contentSize.height, 820);
  EXPECT_EQ(windowSpec.frameAutosaveName, std::optional<std::string>("QLMMainWindow"));
  EXPECT_TRUE(shell.mainWindow().isKey());
  EXPECT_TRUE(shell.sim.app.regularPolicy);
  EXPECT_FALSE(shell.sim.windows.automaticTabbing);
  // A non-persistent store drops cookies and sign-ins when the app quits; the admin app's video
  // pane is set up the opposite way.
  EXPECT_FALSE(shell.main().hasPersistentDataStore());
  EXPECT_NE(shell.main().customUserAgent().find(" QLMDesktop/2.0.5 (client)"), std::string::npos);
  EXPECT_EQ(shell.sim.away.registrations, 1);
  // The delegate is held weakly here, so something in the app must keep it alive.
  EXPECT_FALSE(shell.sim.notifications.delegate.expired());
}

TEST(Launch, ARefusedUserAgentIsLoggedAndTheEnginesKept) {
  LaunchOptions options;
  // The engine has to be set to refuse before the page is created, so launching waits until that
  // is done.
  options.launch = false;
  Shell shell(options);
  shell.sim.engine.refusesUserAgents = true;
  shell.launch();
  EXPECT_EQ(shell.main().customUserAgent(), "");
  EXPECT_TRUE(shell.sim.log.contains("[qlm] custom user agent not accepted, keeping the engine's"));
}

TEST(Launch, OnlyChannelsWhoseReceiversExistAreRegistered) {
  struct Case {
    const AppFlavor* flavor;
    std::vector<std::string> channels;
  };
  // The lists are compared in order. The client has no staff key, alert or pane channel, the admin
  // app no reminder or device grant channel.
  const Case cases[] = {
      {&AppFlavor::client(), {"qlmReminders", "deviceGrant", "qlmDockBadge"}},
      {&AppFlavor::admin(), {"qlmAdminAlerts", "qlmDoxyPane", "staffDeviceKey", "qlmDockBadge"}},
  };
  for (const auto& row : cases) {
    LaunchOptions options;
    options.flavor = row.flavor;
    Shell shell(options);
    EXPECT_EQ(shell.main().configuration->controller->channelNames(), row.channels) << row.flavor->id;
  }
}

TEST(Launch, StoredSettingsAreReadAtCreation) {
  LaunchOptions options;
  // 125 percent becomes a page zoom of 1.25. The badge value 0 is a number where a boolean is
  // expected, so it is ignored and the default of on stays.
  options.stored = {{"qlm.textSize", 125}, {"qlm.dockBadge", 0}};
  Shell shell(options);
  EXPECT_EQ(shell.app->currentSettings().textSizePercent, 125);
  EXPECT_TRUE(shell.app->currentSettings().dockBadge);
  EXPECT_EQ(shell.main().pageZoom(), 1.25);
  EXPECT_TRUE(shell.app->alertMarks().empty()) << "nothing stored, nothing seen";
}

TEST(Launch, StoredAlertMarksAreReadAtCreationBeforeAnyWindow) {
  LaunchOptions options;
  options.flavor = &AppFlavor::admin();
  options.launch = false;
  options.stored = {{"qlm.alertMarks", PlistDictionary{{"crisis", 12}, {"refills", 7}, {"safety", true}}}};
  Shell shell(options);
  // Nothing has been launched, so the marks must come from creating the app alone.
  EXPECT_FALSE(shell.app->mainWindow());
  EXPECT_EQ(shell.app->alertMarks(), (AdminAlertMarks{{AdminAlertKind::crisis, 12}, {AdminAlertKind::refills, 7}}))
      << "a boolean is no mark";
}

TEST(MenuBar, FileAndHelpMenusFollowTheFlavor) {
  Shell client;
  std::vector<std::string> clientFile;
  // Menu 1 is File and menu 5 is Help; menu 0 is the application's own.
  for (const auto& item : client.sim.app.mainMenu[1].items) clientFile.push_back(item.separator ? "—" : item.title);
  EXPECT_EQ(clientFile, (std::vector<std::string>{"Close Window", "Print…"}));
  EXPECT_TRUE(client.sim.app.findItem("Help", "Quellmoor Help"));

  LaunchOptions options;
  options.flavor = &AppFlavor::admin();
  Shell admin(options);
  std::vector<std::string> adminFile;
  for (const auto& item : admin.sim.app.mainMenu[1].items) adminFile.push_back(item.separator ? "—" : item.title);
  EXPECT_EQ(adminFile, (std::vector<std::string>{"New…", "Search…", "—", "Close Window", "Print…"}));
  ASSERT_EQ(admin.sim.app.mainMenu[5].items.size(), 1u);
  EXPECT_EQ(admin.sim.app.mainMenu[5].items[0].title, "Crisis Support");
}

// One line per item: title | key (with "⌥" for Option) | represented object; "—" a separator.
std::vector<std::string> describe(const Menu& menu) {
  std::vector<std::string> lines;
  for (const auto& item : menu.items) {
    if (item.separator) {
      lines.push_back("—");
      continue;
    }
    std::string line = item.title;
    // The mark shows Option and no other modifier, so Hide Others reads |⌥h; Shift appears as a
    // capital letter, as in |Z for Redo.
    if (item.keyEquivalent)
      line += std::string(" |") + (item.keyEquivalent->option ? "⌥" : "") + item.keyEquivalent->key;
    if (item.representedObject) line += " =" + *item.representedObject;
    lines.push_back(line);
  }
  return lines;
}

// What one menu of one flavor must look like. Items and actions run in parallel, one entry per
// menu item, with an empty action where there is nothing to call.
struct MenuCase {
  const char* reason;
  const AppFlavor* flavor;
  std::size_t menu;
  std::string title;
  MenuRole role;
  std::vector<std::string> items;
  std::vector<std::optional<MenuAction>> actions;
};

TEST(MenuBar, EveryMenuHasItsTitlesKeysAndActionsInOrder) {
  using A = MenuAction;
  // The fifth entry is Services: it has no action, and its submenu role is checked at the end of
  // the test.
  const std::vector<std::optional<MenuAction>> appActions{A::showAbout,
                                                          std::nullopt,
                                                          A::openAppSettings,
                                                          std::nullopt,
                                                          std::nullopt,
                                                          std::nullopt,
                                                          A::hide,
                                                          A::hideOtherApplications,
                                                          A::unhideAllApplications,
                                                          std::nullopt,
                                                          A::terminate};
  const std::vector<std::string> appItems{"About Quellmoor", "—", "Settings… |,",      "—",
                                          "Services",        "—", "Hide Quellmoor |h", "Hide Others |⌥h",
                                          "Show All",        "—", "Quit Quellmoor |q"};
  // New and Search share one action; the represented object, new or search, is what tells them
  // apart.
  const std::vector<MenuCase> cases{
      {"application menu", &AppFlavor::client(), 0, "", MenuRole::none, appItems, appActions},
      {"client file menu",
       &AppFlavor::client(),
       1,
       "File",
       MenuRole::none,
       {"Close Window |w", "Print… |p"},
       {A::performClose, A::printFrontWindow}},
      {"admin file menu",
       &AppFlavor::admin(),
       1,
       "File",
       MenuRole::none,
       {"New… |n =new", "Search… |k =search", "—", "Close Window |w", "Print… |p"},
       {A::runPageCommand, A::runPageCommand, std::nullopt, A::performClose, A::printFrontWindow}},
      {"edit menu",
       &AppFlavor::client(),
       2,
       "Edit",
       MenuRole::none,
       {"Undo |z", "Redo |Z", "—", "Cut |x", "Copy |c", "Paste |v", "Select All |a"},
       {A::undo, A::redo, std::nullopt, A::cut, A::copy, A::paste, A::selectAll}},
      {"view menu",
       &AppFlavor::client(),
       3,
       "View",
       MenuRole::none,
       {"Reload |r", "—", "Back |[", "Forward |]", "—", "Actual Size |0", "Zoom In |+", "Zoom Out |-"},
       {A::reload, std::nullopt, A::goBack, A::goForward, std::nullopt, A::zoomActualSize, A::zoomIn, A::zoomOut}},
      {"window menu",
       &AppFlavor::client(),
       4,
       "Window",
       MenuRole::windows,
       {"Minimize |m", "Zoom", "—", "Bring All to Front"},
       {A::performMiniaturize, A::performZoom, std::nullopt, A::arrangeInFront}},
      {"client help menu",
       &AppFlavor::client(),
       5,
       "Help",
       MenuRole::help,
       {"Quellmoor Help |?", "Crisis Support"},
       {A::openHelp, A::openCrisisSupport}},
      {"admin help menu", &AppFlavor::admin(), 5, "Help", MenuRole::help, {"Crisis Support"}, {A::openCrisisSupport}},
  };
  for (const auto& row : cases) {
    LaunchOptions options;
    options.flavor = row.flavor;
    Shell shell(options);
    const auto& menus = shell.sim.app.mainMenu;
    // Asserted before indexing: the rows reach up to menu 5, which would be out of range in a
    // shorter bar.
    ASSERT_EQ(menus.size(), 6u) << row.reason;
    const Menu& menu = menus[row.menu];
    EXPECT_EQ(menu.title, row.title) << row.reason;
    EXPECT_EQ(menu.role, row.role) << row.reason;
    EXPECT_EQ(describe(menu), row.items) << row.reason;
    std::vector<std::optional<MenuAction>> actions;
    for (const auto& item : menu.items) actions.push_back(item.action);
    EXPECT_EQ(actions, row.actions) << row.reason;
  }
  Shell shell;
  const MenuItem& services = shell.sim.app.mainMenu[0].items[4];
  EXPECT_EQ(services.submenuRole, MenuRole::services) << "the application's services menu";
}

TEST(WindowActions, ReloadFromADeepPageLoadsHome) {
  Shell shell;
  shell.showMain("/portal/messages/42");
  EXPECT_TRUE(shell.sim.app.choose("View", "Reload"));
  // Reload goes back to the home address instead of repeating the deep page, and with the same
  // 60-second limit as the first load.
  EXPECT_EQ(shell.main().loads.back().url.absoluteString(), std::string(siteAddress) + "/portal");
  EXPECT_EQ(shell.main().loads.back().timeoutSeconds, 60.0);
}

TEST(WindowActions, HelpAndCrisisSupportGoToTheSystemBrowser) {
  Shell shell;
  shell.sim.app.choose("Help", "Quellmoor Help");
  shell.sim.app.choose("Help", "Crisis Support");
  ASSERT_EQ(shell.sim.opener.opened.size(), 2u);
  EXPECT_EQ(shell.sim.opener.opened[0].absoluteString(), std::string(siteAddress) + "/help");
  EXPECT_EQ(shell.sim.opener.opened[1].absoluteString(), std::string(siteAddress) + "/crisis-support");
}

// Shown disabled under the cover, and each checks the lock itself as well,
// for an activation that does not ask the menu first.
TEST(WindowActions, BackForwardReloadHelpAndCrisisSupportAreOffAndDoNothingWhileLocked) {
  const std::vector<std::pair<const char*, const char*>> items{{"View", "Reload"},
                                                               {"View", "Back"},
                                                               {"View", "Forward"},
                                                               {"Help", "Quellmoor Help"},
                                                               {"Help", "Crisis Support"}};
  for (const auto& [menu, title] : items) {
    Shell shell;
    shell.showMain("/portal/messages");
    shell.lock();
    EXPECT_FALSE(shell.sim.app.isShownEnabled(menu, title)) << title << " is shown disabled";
    EXPECT_FALSE(shell.sim.app.choose(menu, title)) << title;
    const MenuItem* item = shell.sim.app.findItem(menu, title);
    ASSERT_NE(item, nullptr) << title;
    shell.app->performMenuAction(*item);
    EXPECT_EQ(shell.main().loads.size(), 1u) << title;
    EXPECT_EQ(shell.main().backCount + shell.main().forwardCount, 0) << title;
    EXPECT_TRUE(shell.sim.opener.opened.empty()) << title;
  }
}

TEST(ApplySettings, TurningRemindersOffClearsNotificationsOnlyInTheClientFlavor) {
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    LaunchOptions options;
    options.flavor = flavor;
    Shell shell(options);
    auto changed = shell.app->currentSettings();
    changed.remindersShown = false;
    shell.app->applySettings(changed);
    // Clearing follows the flavor's reminders flag, but the settings are stored either way, the
    // refills alert key included.
    const int expected = flavor->reminders ? 1 : 0;
    EXPECT_EQ(shell.sim.notifications.pendingRemovals, expected) << flavor->id;
    EXPECT_EQ(shell.sim.notifications.deliveredRemovals, expected) << flavor->id;
    EXPECT_EQ(shell.sim.store.store.at("qlm.reminders"), PlistValue(false)) << flavor->id;
    EXPECT_EQ(shell.sim.store.store.count("qlm.alerts.refills"), 1u) << flavor->id;
  }
}

TEST(ApplySettings, ARecordIsStoredInOneWriteHoldingEveryKey) {
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    LaunchOptions options;
    options.flavor = flavor;
    // A key that is not part of the settings record, put there to show that the write merges into
    // the store and does not replace it.
    options.stored = {{"qlm.notificationsAsked", PlistValue(true)}};
    Shell shell(options);
    auto changed = shell.app->currentSettings();
    changed.closeWindow = MainWindowClose::quit;
    changed.textSizePercent = 125;
    changed.lockAfterMinutes = 15;
    changed.adminAlerts.insert(AdminAlertKind::refills);
    // Launch may have written already, so just the difference counts.
    const int before = shell.sim.store.storeWrites;
    shell.app->applySettings(changed);
    EXPECT_EQ(shell.sim.store.storeWrites - before, 1) << flavor->id << ": one write per change, not one per key";
    for (const auto& [key, value] : appSettingsRecord(changed)) {
      EXPECT_EQ(shell.sim.store.store.at(key), value) << flavor->id << " " << key;
    }
    EXPECT_EQ(shell.sim.store.store.at("qlm.notificationsAsked"), PlistValue(true))
        << flavor->id << ": other keys stay";
    // Reading the store back has to give the changed settings, so each value survives the trip
    // through its stored form.
    EXPECT_EQ(readAppSettings(shell.sim.store.store), changed) << flavor->id;
  }
}

TEST(ApplySettings, TextSizeChangesEveryPageButAnUnchangedSizeKeepsTheUsersZoom) {
  Shell shell;
  auto child = shell.openChild();
  // Zooms set by hand, away from the stored size. Applying a record whose text size has not
  // changed must leave them alone; changing it to 110 percent sets both pages to 1.1 and drops the
  // user's 1.5 and 0.8.
  shell.main().setPageZoom(1.5);
  child->setPageZoom(0.8);
  auto same = shell.app->currentSettings();
  same.lockAfterMinutes = 15;
  shell.app->applySettings(same);
  EXPECT_EQ(shell.main().pageZoom(), 1.5);
  EXPECT_EQ(child->pageZoom(), 0.8);
  auto bigger = same;
  bigger.textSizePercent = 110;
  shell.app->applySettings(bigger);
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 1.1);
  EXPECT_DOUBLE_EQ(child->pageZoom(), 1.1);
}

TEST(ApplySettings, BadgeOffHidesTheCountAndOnShowsTheLastOneAgain) {
  Shell shell;
  shell.app->showBadgeCount(5);
  EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("5"));
  auto off = shell.app->currentSettings();
  off.dockBadge = false;
  shell.app->applySettings(off);
  EXPECT_FALSE(shell.sim.dock.label);
  // The count is kept while the badge is off, so switching it on again shows 7, the latest, and
  // not the 5 that was up before.
  shell.app->showBadgeCount(7);
  EXPECT_FALSE(shell.sim.dock.label);
  auto on = off;
  on.dockBadge = true;
  shell.app->applySettings(on);
  EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("7"));
}

}  // namespace
}  // namespace qlm::testing
