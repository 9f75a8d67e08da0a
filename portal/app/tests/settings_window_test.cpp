// The settings window as the user meets it: opened from the menu, each
// control taking effect at once, the status lines read off the main thread,
// the login item, forgetting this computer and the About panel.
#include "portal/app/tests/shell_fixture.hpp"
#include "portal/grant/device_grant_answers.hpp"
#include "portal/settings/settings_form.hpp"
#include "portal/staffkey/staff_credential_record.hpp"
#include "portal/staffkey/staff_device_keychain_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qlm::testing {
namespace {

using sim::SimSettingsWindow;
namespace Grant = DeviceGrantKeychain;
namespace Staff = StaffDeviceKeychain;

// Filler for keychain items whose presence is all these tests depend on. The credential record,
// which the app has to read, is built by credentialRecord instead.
const std::vector<std::uint8_t> someBytes{0x7b, 0x7d};

// Uses the app's own record builder, so the app can read the alias back. If the builder gives
// nothing, the test is marked as failed and an empty string comes back, which the forgetting table
// takes to mean that there is no credential item.
std::string credentialRecord(const std::string& alias) {
  auto bytes = staffDeviceCredentialRecord("qsc_" + std::string(43, 'A'), alias);
  EXPECT_TRUE(bytes) << alias;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

struct SettingsShell : Shell {
  explicit SettingsShell(const AppFlavor& flavor = AppFlavor::client(), PlistStore stored = {})
      : Shell(options(flavor, std::move(stored))) {
    sim.bundle.info = {{"CFBundleShortVersionString", "2.0.5"},
                       {"CFBundleIdentifier", "org.quellmoor.portal"},
                       {"NSHumanReadableCopyright", "Copyright © 2026 Quellmoor Psychiatry"}};
  }
  // Static because it runs before the base class is built, when the object's members cannot be
  // used yet. The options hold the flavor's address and not a copy, so the flavor must outlive
  // them.
  static LaunchOptions options(const AppFlavor& flavor, PlistStore stored) {
    LaunchOptions made;
    made.flavor = &flavor;
    made.stored = std::move(stored);
    return made;
  }

  // Opens the window from the menu and lets the status refresh finish.
  SimSettingsWindow& open() {
    EXPECT_TRUE(sim.app.choose("", "Settings…"));
    settle();
    EXPECT_FALSE(sim.settingsWindowSystem.made.empty());
    // The app uses one window again and again, so a reference from the first call still serves
    // after a later one.
    return *sim.settingsWindowSystem.made.back();
  }
  // The keychain reads on the worker thread, then their answers on the main queue.
  void settle() {
    // The order matters: the worker's jobs put their answers on the main queue, so running that
    // queue first would leave the answers undelivered.
    sim.background.drain();
    sim.run();
  }
  // The window without settling, for a test that needs the status refresh still under way.
  SimSettingsWindow& shown() { return *sim.settingsWindowSystem.made.back(); }
};

// Closing keeps the window for the next opening, which shows it again without centring it, so a
// place the user has moved it to survives. It is brought forward at each opening, hence a front
// count of 2 beside a centre count of 1.
TEST(SettingsWindow, OpensFromTheMenuOnceAndComesToTheFront) {
  SettingsShell shell;
  SimSettingsWindow& window = shell.open();
  EXPECT_EQ(window.shape.title, "Quellmoor Settings");
  EXPECT_EQ(window.shape.contentSize.width, 520);
  EXPECT_EQ(window.shape.contentSize.height, 375);
  EXPECT_EQ(window.shape.copyright, "Copyright © 2026 Quellmoor Psychiatry");
  EXPECT_TRUE(window.visible && window.key);
  EXPECT_EQ(window.centerCount, 1);

  window.close();
  shell.open();
  EXPECT_EQ(shell.sim.settingsWindowSystem.made.size(), 1u) << "the same window again";
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.centerCount, 1) << "it keeps its place";
  EXPECT_EQ(window.frontCount, 2);
}

TEST(SettingsWindow, DoesNothingWhileLocked) {
  SettingsShell shell;
  shell.lock();
  EXPECT_FALSE(shell.sim.app.choose("", "Settings…")) << "shown disabled";
  EXPECT_FALSE(shell.sim.app.choose("", "About Quellmoor")) << "shown disabled";
  // An activation that does not ask the menu first does nothing either.
  for (const char* title : {"Settings…", "About Quellmoor"})
    shell.app->performMenuAction(*shell.sim.app.findItem("", title));
  shell.settle();
  EXPECT_TRUE(shell.sim.settingsWindowSystem.made.empty());
  EXPECT_TRUE(shell.sim.settingsWindowSystem.aboutPanels.empty());
}

TEST(SettingsWindow, TheLockTakesAnOpenWindowOffScreen) {
  SettingsShell shell;
  SimSettingsWindow& window = shell.open();
  ASSERT_TRUE(window.visible);
  ASSERT_TRUE(shell.sim.app.choose("", "About Quellmoor"));
  ASSERT_TRUE(shell.sim.settingsWindowSystem.aboutShown);
  shell.lock();
  EXPECT_FALSE(window.visible) << "nothing of the settings shows over the lock";
  EXPECT_EQ(shell.sim.settingsWindowSystem.made.size(), 1u) << "taken off screen, not closed";
  EXPECT_FALSE(shell.sim.settingsWindowSystem.aboutShown) << "the About panel goes with it";
}

TEST(SettingsWindow, EachTabShowsItsRowsInOrder) {
  struct Case {
    const AppFlavor* flavor;
    SettingsTab tab;
    std::vector<std::string> titles;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       SettingsTab::general,
       {"Open at Login", "When I close the window", "Show the number on the Dock icon", "Text size",
        "Account & portal settings…"},
       "client general: the app section, then the portal's settings"},
      {&AppFlavor::admin(),
       SettingsTab::general,
       {"Open at Login", "When I close the window", "Show the number on the Dock icon", "Text size",
        "Console settings…"},
       "admin general: the console's settings"},
      {&AppFlavor::client(),
       SettingsTab::security,
       {"Status", "Set up on this Mac…", "It is turned on in the portal, under Settings → Sign-in & security.",
        lockAfterTitle(), lockAwayNote(), lockWithoutTouchIDNote()},
       "client security, not set up"},
      {&AppFlavor::admin(),
       SettingsTab::security,
       {"This Mac", "Set up Touch ID sign-in…", "Open Saved devices…", lockAfterTitle(), lockAwayNote(),
        lockWithoutTouchIDNote()},
       "admin security, not set up"},
      {&AppFlavor::client(),
       SettingsTab::notifications,
       {"Show reminders on this Mac", "macOS",
        "The first time, turn reminders on in the portal, under Settings → Notifications & reminders: macOS asks "
        "you then.",
        "Open Notification settings…"},
       "client notifications"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    SimSettingsWindow& window = shell.open();
    window.chooseTab(c.tab);
    EXPECT_EQ(window.rowTitles(), c.titles) << c.why;
  }
}

TEST(SettingsWindow, AboutTabLinksOnlyWhatTheFlavorHas) {
  struct Case {
    const AppFlavor* flavor;
    std::vector<std::string> links;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(), {"Website", "Help", "Crisis Support", "Check for Updates"}, "the client has a help page"},
      {&AppFlavor::admin(), {"Website", "Crisis Support", "Check for Updates"}, "the admin app has no help page"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    SimSettingsWindow& window = shell.open();
    const SettingsAbout about = settingsAbout(*window.model, window.shape.copyright);
    std::vector<std::string> titles;
    for (const auto& link : about.links) titles.push_back(link.title);
    EXPECT_EQ(titles, c.links) << c.why;
    EXPECT_EQ(about.name, c.flavor->name) << c.why;
    EXPECT_EQ(about.versionLine, "Version 2.0.5") << c.why;
    EXPECT_EQ(about.copyright, "Copyright © 2026 Quellmoor Psychiatry") << c.why;
  }
}

TEST(SettingsWindow, ATabChangeFitsTheWindowAndKeepsItsTopEdge) {
  SettingsShell shell(AppFlavor::admin());
  SimSettingsWindow& window = shell.open();
  // Kept from before the tab change, because the top edge is compared with it below.
  const SettingsFrame before = window.frame();
  window.chooseTab(SettingsTab::security);
  EXPECT_TRUE(window.framesSet.empty()) << "resized on the next turn of the main queue";
  shell.sim.run();
  ASSERT_EQ(window.framesSet.size(), 1u);
  const auto [frame, animated] = window.framesSet.front();
  EXPECT_TRUE(animated);
  // The window's frame includes the title bar, so the bar's height is added to the content's 455.
  EXPECT_EQ(frame.height, 455 + sim::simTitleBarHeight) << "the admin app's security content";
  EXPECT_EQ(frame.width, 520);
  // y counts upwards from the bottom of the screen, so the top edge is y plus height. If the
  // content grows by 80, y has to fall by 80, and the window grows downwards.
  EXPECT_EQ(frame.y + frame.height, before.y + before.height) << "top edge in place";

  window.close();
  shell.open();
  EXPECT_EQ(window.model->tab.value(), SettingsTab::security) << "reopening shows the last tab";
}

TEST(SettingsWindow, ControlsTakeEffectAtOnce) {
  struct Case {
    const AppFlavor* flavor;
    SettingsTab tab;
    std::function<bool(SimSettingsWindow&)> use;
    std::function<void(SettingsShell&)> check;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(), SettingsTab::general,
       [](SimSettingsWindow& w) { return w.flip("Show the number on the Dock icon", false); },
       [](SettingsShell& s) {
         EXPECT_EQ(s.sim.dock.label, std::nullopt);
         EXPECT_EQ(s.sim.store.store.at("qlm.dockBadge"), PlistValue(false));
       },
       "badge off clears the badge"},
      {&AppFlavor::client(), SettingsTab::general, [](SimSettingsWindow& w) { return w.choose("Text size", "125%"); },
       [](SettingsShell& s) {
         EXPECT_DOUBLE_EQ(s.main().pageZoom(), 1.25);
         EXPECT_EQ(s.sim.store.store.at("qlm.textSize"), PlistValue(125));
       },
       "text size changes the page zoom"},
      {&AppFlavor::client(), SettingsTab::notifications,
       [](SimSettingsWindow& w) { return w.flip("Show reminders on this Mac", false); },
       [](SettingsShell& s) {
         EXPECT_EQ(s.sim.notifications.pendingRemovals, 1);
         EXPECT_EQ(s.sim.notifications.deliveredRemovals, 1);
       },
       "reminders off removes the notifications"},
      {&AppFlavor::admin(), SettingsTab::security,
       [](SimSettingsWindow& w) { return w.choose(lockAfterTitle(), "15 minutes"); },
       [](SettingsShell& s) { EXPECT_EQ(s.app->currentSettings().lockAfterMinutes, 15); }, "the lock's minutes"},
      {&AppFlavor::admin(), SettingsTab::notifications,
       [](SimSettingsWindow& w) { return w.flip("New crisis events", false); },
       [](SettingsShell& s) { EXPECT_EQ(s.sim.store.store.at("qlm.alerts.crisis"), PlistValue(false)); },
       "an alert queue switched off"},
      {&AppFlavor::client(), SettingsTab::general,
       [](SimSettingsWindow& w) { return w.choose("When I close the window", "Quit"); },
       [](SettingsShell& s) { EXPECT_EQ(s.sim.store.store.at("qlm.closeWindow"), PlistValue("quit")); },
       "closing quits"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    shell.app->showBadgeCount(3);
    SimSettingsWindow& window = shell.open();
    window.chooseTab(c.tab);
    ASSERT_TRUE(c.use(window)) << c.why;
    c.check(shell);
    EXPECT_EQ(window.model->settings.value(), shell.app->currentSettings()) << c.why;
  }
}

// A stored size outside the four is not shown as it stands or rounded to a neighbour: 120 is read
// as 100, although 125 and 110 are nearer. selected is an index into choices.
TEST(SettingsWindow, TextSizeOffersOnlyTheFourSizes) {
  SettingsShell shell(AppFlavor::client(), {{"qlm.textSize", 120}});
  SimSettingsWindow& window = shell.open();
  const auto row = window.row("Text size");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->choices, (std::vector<std::string>{"90%", "100%", "110%", "125%"}));
  EXPECT_EQ(row->choices[row->selected], "100%") << "a stored 120 reads as the default";
  EXPECT_FALSE(window.choose("Text size", "120%"));
}

// The button that asks for permission is there while the question is open. Once it is answered the
// button goes, and after a refusal the way to the system's settings takes its place, because macOS
// does not put the question a second time.
TEST(SettingsWindow, AllowNotificationsLeavesOnceAnswered) {
  struct Case {
    NotificationAuthorization before;
    NotificationAuthorization answer;
    std::string status;
    std::vector<std::string> buttons;
    const char* why;
  };
  const std::vector<Case> cases = {
      {NotificationAuthorization::notDetermined,
       NotificationAuthorization::authorized,
       "Allowed",
       {},
       "allowed: no button"},
      {NotificationAuthorization::notDetermined,
       NotificationAuthorization::denied,
       std::string(adminAlertPermissionWords(AdminAlertPermission::denied)),
       {"Open Notification settings…"},
       "denied: the settings instead"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(AppFlavor::admin());
    shell.sim.notifications.authorization = c.before;
    SimSettingsWindow& window = shell.open();
    window.chooseTab(SettingsTab::notifications);
    ASSERT_TRUE(window.row("Allow notifications…")) << c.why;
    // Set after the window has read the old state, so the button is still there to press, and
    // before the press, so that the reading that follows the request finds the answer.
    shell.sim.notifications.authorization = c.answer;  // what the user will answer
    ASSERT_TRUE(window.press("Allow notifications…"));
    shell.settle();
    EXPECT_EQ(shell.sim.notifications.authorizationRequests, 1) << c.why;
    EXPECT_TRUE(shell.app->alertPermissionAsked()) << c.why;
    EXPECT_FALSE(window.row("Allow notifications…")) << c.why;
    EXPECT_EQ(window.row("Notifications")->value, c.status) << c.why;
    // Collects the buttons of the macOS section alone, so that buttons elsewhere on the tab do not
    // count.
    std::vector<std::string> buttons;
    for (const auto& section : window.form().sections) {
      if (section.title != "macOS") continue;
      for (const auto& row : section.rows) {
        if (row.kind == SettingsRowKind::button) buttons.push_back(row.title);
      }
    }
    EXPECT_EQ(buttons, c.buttons) << c.why;
  }
}

// The two flavors come to this button differently. The client's tab has it without a refusal too,
// as the table of rows above shows, while the admin app shows it in place of the button that asks,
// once the permission is denied.
TEST(SettingsWindow, NotificationSettingsOpenTheDesktopsOwn) {
  struct Case {
    const AppFlavor* flavor;
    NotificationAuthorization authorization;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(), NotificationAuthorization::denied, "the reminders' button"},
      {&AppFlavor::admin(), NotificationAuthorization::denied, "the alerts' button once denied"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    shell.sim.notifications.authorization = c.authorization;
    SimSettingsWindow& window = shell.open();
    window.chooseTab(SettingsTab::notifications);
    ASSERT_TRUE(window.press("Open Notification settings…")) << c.why;
    EXPECT_EQ(shell.sim.notifications.settingsOpened, 1) << c.why;
    EXPECT_TRUE(shell.sim.opener.opened.empty()) << c.why << ": no address of another system";
  }
}

// Turning an alert on is a moment to ask for the permission if it was never asked for. The second
// switch goes on without another question, so the count stays at 1.
TEST(SettingsWindow, AnAlertSwitchTurnedOnAsksOnceWhenDue) {
  SettingsShell shell(AppFlavor::admin());
  shell.sim.notifications.authorization = NotificationAuthorization::notDetermined;
  SimSettingsWindow& window = shell.open();
  window.chooseTab(SettingsTab::notifications);
  ASSERT_TRUE(window.flip("Refill requests", true));
  shell.settle();
  EXPECT_EQ(shell.sim.notifications.authorizationRequests, 1);
  ASSERT_TRUE(window.flip("Sign-off requests", true));
  shell.settle();
  EXPECT_EQ(shell.sim.notifications.authorizationRequests, 1) << "once a run";
}

// The two lines have separate sources: the notifications line follows the system's permission, the
// sign-in line whether the grant's info item is in the keychain. The item's presence is enough for
// On, since the bytes put here are filler.
TEST(SettingsWindow, ClientStatusLinesSayWhatIsTrue) {
  struct Case {
    NotificationAuthorization authorization;
    bool infoItem;
    std::string notifications;
    std::string stayStatus;
    const char* why;
  };
  const std::vector<Case> cases = {
      {NotificationAuthorization::authorized, true, "Allowed", "On", "allowed, grant info present"},
      {NotificationAuthorization::provisional, false, "Allowed", "Off", "provisional counts as allowed"},
      {NotificationAuthorization::denied, false, "Turned off in System Settings", "Off", "denied"},
      {NotificationAuthorization::notDetermined, false, "Not turned on yet", "Off", "never asked"},
  };
  for (const auto& c : cases) {
    SettingsShell shell;
    shell.sim.notifications.authorization = c.authorization;
    if (c.infoItem) shell.sim.keychain.put(Grant::service, Grant::infoAccount, someBytes);
    SimSettingsWindow& window = shell.open();
    // Checked straight after opening, because opening the window is what starts the reading.
    EXPECT_FALSE(shell.sim.keychain.calledOnMainThread()) << "the keychain is read off the main thread";
    window.chooseTab(SettingsTab::notifications);
    EXPECT_EQ(window.row("macOS")->value, c.notifications) << c.why;
    window.chooseTab(SettingsTab::security);
    EXPECT_EQ(window.row("Status")->value, c.stayStatus) << c.why;
  }
}

TEST(SettingsWindow, AKeyHardwareThisAccountMayNotOpenIsExplainedOnTheSecurityTab) {
  const std::string note = keyHardwareNote(true);
  struct Case {
    const AppFlavor& flavor;
    bool denied;
    bool available;
    bool noted;
    const char* why;
  };
  const std::vector<Case> cases = {
      {AppFlavor::client(), true, true, true, "client: the grant is sealed by the TPM"},
      {AppFlavor::admin(), true, true, true, "admin: the staff key lives in the TPM"},
      {AppFlavor::admin(), false, false, false, "no TPM at all: nothing an administrator could change"},
      {AppFlavor::admin(), false, true, false, "reachable"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(c.flavor);
    shell.sim.keys.setAvailable(c.available);
    shell.sim.keys.setDenied(c.denied);
    SimSettingsWindow& window = shell.open();
    window.chooseTab(SettingsTab::security);
    EXPECT_EQ(window.row(note).has_value(), c.noted) << c.why;
  }
  EXPECT_NE(note.find("\u201ctss\u201d group"), std::string::npos) << "says what to do";
  EXPECT_EQ(keyHardwareNote(false), "");
}

// The system's status decides the step, together with the wanted position. An item that is already
// as wanted is left alone. One that waits for approval is not registered again; the system's
// settings are opened, where the user can approve it, and the switch stays off until then.
TEST(SettingsWindow, LoginItemStepsFollowWhatTheSystemSays) {
  struct Case {
    LoginItemStatus status;
    bool refuses;
    bool wanted;
    // Exact numbers of calls, so a needless one fails as well, such as registering an item that is
    // already enabled.
    int registers, unregisters, settingsOpened;
    bool shownOn;
    const char* why;
  };
  const std::vector<Case> cases = {
      {LoginItemStatus::notRegistered, false, true, 1, 0, 0, true, "off, turned on: registered"},
      {LoginItemStatus::enabled, false, false, 0, 1, 0, false, "on, turned off: unregistered"},
      {LoginItemStatus::enabled, false, true, 0, 0, 0, true, "already on: nothing"},
      {LoginItemStatus::notFound, false, false, 0, 0, 0, false, "already off: nothing"},
      {LoginItemStatus::requiresApproval, false, true, 0, 0, 1, false, "needs approval: the settings opened"},
      {LoginItemStatus::notRegistered, true, true, 1, 0, 0, false, "refused: the switch falls back"},
  };
  for (const auto& c : cases) {
    SettingsShell shell;
    shell.sim.login.current = c.status;
    shell.sim.login.refuses = c.refuses;
    SimSettingsWindow& window = shell.open();
    ASSERT_TRUE(window.flip("Open at Login", c.wanted)) << c.why;
    EXPECT_EQ(shell.sim.login.registers, c.registers) << c.why;
    EXPECT_EQ(shell.sim.login.unregisters, c.unregisters) << c.why;
    EXPECT_EQ(shell.sim.login.settingsOpened, c.settingsOpened) << c.why;
    // The switch shows what the system says after the step and not what was wanted. With refuses
    // set, registering is tried once, the status stays notRegistered and the switch goes back to
    // off.
    EXPECT_EQ(window.row("Open at Login")->on, c.shownOn) << c.why;
  }
}

// These buttons lead to places inside the web page, so the settings window hands over: it raises a
// command in the main page, closes and brings the main window forward. The command goes out where
// the page can take it, as on /portal, /admin and /admin/x. On /signin it is left out, and the
// rest still happens.
TEST(SettingsWindow, PagePlacesGoToThePageOrBackToTheMainWindow) {
  struct Case {
    const AppFlavor* flavor;
    std::string path;
    SettingsTab tab;
    std::string button;
    std::vector<std::string> raised;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       "/portal",
       SettingsTab::general,
       "Account & portal settings…",
       {"settings"},
       "the portal's settings"},
      {&AppFlavor::admin(), "/admin", SettingsTab::general, "Console settings…", {"settings"}, "the console's"},
      {&AppFlavor::client(),
       "/portal",
       SettingsTab::security,
       "Set up on this Mac…",
       {"signedInDevices"},
       "client set-up place"},
      {&AppFlavor::admin(),
       "/admin/x",
       SettingsTab::security,
       "Open Saved devices…",
       {"savedDevices"},
       "admin saved devices"},
      {&AppFlavor::admin(),
       "/admin",
       SettingsTab::security,
       "Set up Touch ID sign-in…",
       {"setUpDeviceKey"},
       "admin key set-up"},
      {&AppFlavor::client(),
       "/signin",
       SettingsTab::general,
       "Account & portal settings…",
       {},
       "signed out: nothing raised, the main window in front"},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    shell.showMain(c.path);
    SimSettingsWindow& window = shell.open();
    window.chooseTab(c.tab);
    // Cleared by hand, so that it can be true below only if the press brought the window forward.
    shell.mainWindow().front = false;
    ASSERT_TRUE(window.press(c.button)) << c.why;
    EXPECT_EQ(goTargets(shell.main()), c.raised) << c.why;
    EXPECT_FALSE(window.visible) << c.why << ": the settings window closes";
    EXPECT_TRUE(shell.mainWindow().front) << c.why;
  }
}

// Forgetting asks first and then goes one of two ways. Where the client's page can take commands,
// the page is told to end the grant and nothing is removed here. On the sign-in page, and in the
// admin app, the items are removed from the keychain directly. The admin app first reads the
// credential record to learn which key items belong to it.
TEST(SettingsWindow, ForgettingThisComputer) {
  struct Case {
    const AppFlavor* flavor;
    std::string path;                                             // where the main page is
    std::vector<std::pair<std::string_view, std::string>> items;  // service, account
    std::string credential;                                       // the credential item's bytes; empty: none
    // The remove requests in their order, including those for items that are not there: the second
    // client row puts no public or sealed item, yet both are requested. The item that the status
    // depends on, info or the credential, goes last, so the window still says set up while
    // anything before it remains to be removed.
    std::vector<std::pair<std::string, std::string>> removed;
    // Items that must still be in the keychain afterwards. They show that a request left out of
    // removed was left out on purpose.
    std::vector<std::pair<std::string, std::string>> kept;
    std::vector<std::string> raised;
    const char* why;
    // Another program changes the credential item before the answer: "" removes it.
    const char* credentialLater = nullptr;
    // The protected keychain is not open to the app: every step goes to the ordinary one.
    bool protectedMissing = false;
  };
  // The key's items are stored under this alias as their account, and the credential record names
  // it. The record is therefore the way to find them.
  const std::string alias = "qlm-staff-key-" + std::string(32, 'a');
  // In the two rows that change the credential later, the alias can no longer be learned: the item
  // is gone, or holds a text that is no record. The credential item is then the sole one
  // requested, and the enclave item stays, although its alias was readable when the window opened.
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       "/portal",
       {{Grant::service, "info"}, {Grant::service, "key"}},
       "",
       {},
       {{std::string(Grant::service), "info"}},
       {"forgetDevice"},
       "the page can take it: the page ends the grant"},
      {&AppFlavor::client(),
       "/signin",
       {{Grant::service, "info"}, {Grant::service, "key"}, {Grant::service, "declined"}},
       "",
       {{std::string(Grant::service), "key"},
        {std::string(Grant::service), "public"},
        {std::string(Grant::service), "sealed"},
        {std::string(Grant::service), "info"}},
       {{std::string(Grant::service), "declined"}},
       {},
       "the page cannot take page commands: forgotten here, the declined offer kept"},
      {&AppFlavor::admin(),
       "/admin",
       {{Staff::enclaveService, alias}, {Staff::biometryService, alias}},
       credentialRecord(alias),
       {{std::string(Staff::enclaveService), alias},
        {std::string(Staff::biometryService), alias},
        {std::string(Staff::credentialService), "current"}},
       {},
       {},
       "admin: the key's items by the credential record"},
      {&AppFlavor::admin(),
       "/admin",
       {{Staff::enclaveService, alias}},
       credentialRecord(alias),
       {{std::string(Staff::credentialService), "current"}},
       {{std::string(Staff::enclaveService), alias}},
       {},
       "admin without a credential item by then: nothing else is removed",
       ""},
      {&AppFlavor::admin(),
       "/admin",
       {{Staff::enclaveService, alias}},
       credentialRecord(alias),
       {{std::string(Staff::credentialService), "current"}},
       {{std::string(Staff::enclaveService), alias}},
       {},
       "an unreadable record leaves the key's items for later",
       "x"},
      {&AppFlavor::client(),
       "/signin",
       {{Grant::service, "info"}, {Grant::service, "sealed"}},
       "",
       {{std::string(Grant::service), "key"},
        {std::string(Grant::service), "public"},
        {std::string(Grant::service), "sealed"},
        {std::string(Grant::service), "info"}},
       {},
       {},
       "client, ordinary keychain only: read and forgotten there",
       nullptr,
       true},
      {&AppFlavor::admin(),
       "/admin",
       {{Staff::enclaveService, alias}, {Staff::biometryService, alias}},
       credentialRecord(alias),
       {{std::string(Staff::enclaveService), alias},
        {std::string(Staff::biometryService), alias},
        {std::string(Staff::credentialService), "current"}},
       {},
       {},
       "admin, ordinary keychain only: the record read there",
       nullptr,
       true},
  };
  for (const auto& c : cases) {
    SettingsShell shell(*c.flavor);
    shell.showMain(c.path);
    // Set before the window opens, so the first reading and the removal both meet a keychain
    // without its protected part.
    shell.sim.keychain.setProtectedKeychainMissing(c.protectedMissing);
    for (const auto& [service, account] : c.items) shell.sim.keychain.put(service, account, someBytes);
    if (!c.credential.empty()) {
      shell.sim.keychain.put(Staff::credentialService, Staff::credentialAccount,
                             std::vector<std::uint8_t>(c.credential.begin(), c.credential.end()));
    }
    // Opened once the items are in place, so the first reading finds them and the tab has the
    // button that is pressed below.
    SimSettingsWindow& window = shell.open();
    window.chooseTab(SettingsTab::security);
    // The flavors differ in the name of the row, its words and the button; deviceGrant tells which
    // set applies.
    const bool client = c.flavor->deviceGrant;
    const std::string forget = client ? "Forget this Mac" : "Remove from this Mac";
    ASSERT_EQ(window.row(client ? "Status" : "This Mac")->value, client ? "On" : "Set up") << c.why;
    // The change falls between the status reading and the answer, so the window still says set up
    // and the button works. The expected removals then show that the record is read afresh when
    // forgetting, not remembered from the opening.
    if (c.credentialLater) {
      const std::string later = c.credentialLater;
      shell.sim.keychain.erase(Staff::credentialService, Staff::credentialAccount);
      if (!later.empty()) {
        shell.sim.keychain.put(Staff::credentialService, Staff::credentialAccount,
                               std::vector<std::uint8_t>(later.begin(), later.end()));
      }
    }
    ASSERT_TRUE(window.press(forget)) << c.why;
    // The press just raises the question. Nothing is removed until it is answered with true.
    ASSERT_TRUE(window.question) << c.why;
    EXPECT_EQ(*window.question, forgetSignInQuestion(client)) << c.why;
    ASSERT_TRUE(window.answerQuestion(true)) << c.why;
    shell.settle();

    EXPECT_EQ(goTargets(shell.main()), c.raised) << c.why;
    EXPECT_EQ(shell.sim.keychain.removeRequests(), c.removed) << c.why;
    for (const auto& [service, account] : c.kept)
      EXPECT_TRUE(shell.sim.keychain.value(std::string(service), account).has_value()) << c.why;
    // Covers the removals as well as the readings: both have to stay on the worker.
    EXPECT_FALSE(shell.sim.keychain.calledOnMainThread()) << c.why;

    // Counted after settling, so the jobs of the forgetting itself are already in. The next one
    // must come when the clock has moved 0.9 + 0.1 = 1 second, and it must be a single job.
    const int readsBefore = shell.sim.background.submitted();
    shell.sim.queue.advance(0.9);
    EXPECT_EQ(shell.sim.background.submitted(), readsBefore) << c.why << ": not before a second";
    shell.sim.queue.advance(0.1);
    shell.settle();
    EXPECT_EQ(shell.sim.background.submitted(), readsBefore + 1) << c.why << ": read again a second later";
    // Where the page was told, the info item is still in the keychain, because the simulated page
    // ends no grant, so the status is not checked. In the other rows the item behind the status is
    // gone, and the later reading has to show that.
    if (c.raised.empty()) {
      EXPECT_EQ(window.row(client ? "Status" : "This Mac")->value, client ? "Off" : "Not set up") << c.why;
    }
  }
}

// The record is valid, so a removal would have something to work on, and the answer alone is what
// prevents it.
TEST(SettingsWindow, CancellingTheForgetQuestionForgetsNothing) {
  SettingsShell shell(AppFlavor::admin());
  const std::string record = credentialRecord("qlm-staff-key-" + std::string(32, 'b'));
  shell.sim.keychain.put(Staff::credentialService, Staff::credentialAccount,
                         std::vector<std::uint8_t>(record.begin(), record.end()));
  SimSettingsWindow& window = shell.open();
  window.chooseTab(SettingsTab::security);
  // Other delayed work may already be waiting at this point, so the later count is compared with
  // this one and not with zero.
  const std::size_t delayed = shell.sim.queue.delayedCount();
  ASSERT_TRUE(window.press("Remove from this Mac"));
  ASSERT_TRUE(window.answerQuestion(false));
  shell.settle();
  EXPECT_TRUE(shell.sim.keychain.removeRequests().empty());
  EXPECT_EQ(shell.sim.queue.delayedCount(), delayed) << "no refresh is due";
}

TEST(SettingsWindow, StoredSettingsChangedElsewhereAreReadAgainOnFocus) {
  SettingsShell shell;
  SimSettingsWindow& window = shell.open();
  // Another process writes the file while the window is open.
  shell.sim.store.store.insert_or_assign("qlm.textSize", 110);
  shell.sim.store.store.insert_or_assign("qlm.lockAfterMinutes", 15);
  // Nothing tells the app that the stored values have changed; gaining the focus is its cue to
  // read them again.
  window.focus();
  EXPECT_EQ(window.row("Text size")->choices[window.row("Text size")->selected], "110%");
  EXPECT_DOUBLE_EQ(shell.main().pageZoom(), 1.1) << "the new size applies";

  // Changing an unrelated switch makes the app save. If it saved from the settings it held before
  // the focus, the minutes would go back from 15 to their old value, and the text size from 110.
  ASSERT_TRUE(window.flip("Show the number on the Dock icon", false));
  EXPECT_EQ(shell.sim.store.store.at("qlm.lockAfterMinutes"), PlistValue(15)) << "not overwritten with the old value";
  EXPECT_EQ(shell.sim.store.store.at("qlm.textSize"), PlistValue(110));
}

// The keychain's answer can come after the window, or even the delegate, has gone. While the
// delegate lives the answer still reaches the model, and signInSetUp turns true because of the
// info item. Without the delegate nobody takes the answer, and the model keeps false.
TEST(SettingsWindow, ClosingDuringARefreshIsHarmless) {
  struct Case {
    bool delegateGoes;
    bool setUpAfter;
    const char* why;
  };
  const std::vector<Case> cases = {
      {false, true, "the window closed: the answer still reaches the model, the window stays closed"},
      {true, false, "the delegate gone too: an answer for it is dropped"},
  };
  for (const auto& c : cases) {
    auto shell = std::make_unique<SettingsShell>();
    shell->sim.keychain.put(Grant::service, Grant::infoAccount, someBytes);
    // Chosen directly and not through open, which would settle and so finish the refresh that has
    // to be pending here.
    ASSERT_TRUE(shell->sim.app.choose("", "Settings…"));
    SimSettingsWindow& window = shell->shown();
    window.close();
    // The keychain read is still on its way.
    std::weak_ptr<AppDelegate> weak = shell->app;
    // Keeps the model alive past the delegate, so it can still be read after the late answer.
    auto model = window.model;
    if (c.delegateGoes) {
      // Drops the last owner while the reading is pending. If the waiting job owned the delegate
      // as well, the weak pointer would not expire here.
      shell->app.reset();
      EXPECT_TRUE(weak.expired()) << c.why;
    }
    // The late answer arrives now, after the closing and, in the second row, after the delegate's
    // end.
    shell->settle();
    EXPECT_EQ(model->signInSetUp.value(), c.setUpAfter) << c.why;
    EXPECT_FALSE(window.visible) << c.why;
  }
}

TEST(AboutPanel, NamesTheAppAndLinksThePractice) {
  SettingsShell shell(AppFlavor::admin());
  ASSERT_TRUE(shell.sim.app.choose("", "About Quellmoor Admin"));
  ASSERT_EQ(shell.sim.settingsWindowSystem.aboutPanels.size(), 1u);
  const AboutPanelOptions& about = shell.sim.settingsWindowSystem.aboutPanels.front();
  EXPECT_EQ(about.name, "Quellmoor Admin");
  EXPECT_EQ(about.shortVersion, "2.0.5");
  EXPECT_EQ(about.copyright, "Copyright © 2026 Quellmoor Psychiatry");
  EXPECT_EQ(about.credits, "portal.quellmoor.localhost");
  ASSERT_TRUE(about.creditsLink);
  // The panel shows the bare host as its credits, and the link behind that text adds the scheme.
  EXPECT_EQ(about.creditsLink->absoluteString(), "https://portal.quellmoor.localhost");
  EXPECT_GE(shell.sim.app.activateCount, 2) << "the app comes forward";
}

}  // namespace
}  // namespace qlm::testing
