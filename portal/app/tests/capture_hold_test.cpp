#include "portal/app/tests/pane_fixture.hpp"

namespace qlm::testing {
namespace {

using CS = CaptureState;

// `both` means two overlapping locks, and capture may come back only after the second has ended.
enum class LockKind { app, screen, both };

// The app's lock comes from a real absence, which a locked screen would
// hold open: lock the app first, then the screen.
void lockBy(Console& console, LockKind how) {
  if (how != LockKind::screen) console.shell.lock();
  if (how != LockKind::app) console.shell.sim.signal(AwaySignal::screenLocked);
}

// Ends the app's lock before the screen's. The held-capture test does the two steps itself for
// `both`, since it has to look at the state between them.
void unlockBy(Console& console, LockKind how) {
  if (how != LockKind::screen) console.shell.unlock();
  if (how != LockKind::app) console.shell.sim.signal(AwaySignal::screenUnlocked);
}

// A lock mutes only devices that are active and remembers which ones it muted. For an active
// camera and a microphone the user has muted, the camera gets muted and then active, while the
// microphone gets no command at all and so stays muted after the unlock.
TEST(HeldCapture, MutesWhatIsLiveAndRestoresExactlyWhatItMuted) {
  struct Row {
    const AppFlavor* flavor;
    LockKind how;
    CS mainCamera, mainMicrophone, paneCamera, paneMicrophone;
    // What the page does to its devices while held: nothing, or ends the main camera.
    bool pageEndsMainCameraWhileHeld;
    // The expected commands from the app to each device, in order. Changes made by the page itself
    // are not part of these lists.
    std::vector<CS> mainCameraSets, mainMicrophoneSets, paneCameraSets, paneMicrophoneSets;
    const char* why;
  };
  const std::vector<CS> muteThenRestore{CS::muted, CS::active};
  const std::vector<CS> untouched;
  const Row rows[] = {
      {&AppFlavor::admin(), LockKind::app, CS::active, CS::muted, CS::none, CS::active, false, muteThenRestore,
       untouched, untouched, muteThenRestore, "the app lock: only live devices, in both views"},
      {&AppFlavor::admin(), LockKind::screen, CS::active, CS::muted, CS::none, CS::none, false, muteThenRestore,
       untouched, untouched, untouched, "the screen lock: the microphone the user muted stays muted"},
      {&AppFlavor::admin(), LockKind::both, CS::active, CS::active, CS::active, CS::active, false, muteThenRestore,
       muteThenRestore, muteThenRestore, muteThenRestore, "both locks: turned on only when both have ended"},
      {&AppFlavor::admin(),
       LockKind::app,
       CS::active,
       CS::active,
       CS::none,
       CS::none,
       true,
       {CS::muted},
       muteThenRestore,
       untouched,
       untouched,
       "a camera the page ended while locked stays off"},
      {&AppFlavor::client(), LockKind::both, CS::active, CS::active, CS::none, CS::none, false, untouched, untouched,
       untouched, untouched, "the client app never holds capture"},
  };
  for (const Row& row : rows) {
    Console console(*row.flavor);
    auto& main = console.shell.main();
    main.pageSetsCapture(row.mainCamera, row.mainMicrophone);
    std::shared_ptr<sim::SimWebView> pane;
    // Only a flavor with the native pane has a second view. For the others `pane` stays null and
    // the pane columns of the row are not checked.
    if (row.flavor->nativeDoxyPane) {
      console.show();
      pane = console.pane();
      pane->pageSetsCapture(row.paneCamera, row.paneMicrophone);
    }
    lockBy(console, row.how);
    // Ends the camera while the hold has it muted and passes the microphone's present state
    // through unchanged. At the unlock the camera is no longer there to restore, so its list stops
    // at muted.
    if (row.pageEndsMainCameraWhileHeld) main.pageSetsCapture(CS::none, main.microphone);
    if (row.how == LockKind::both) {
      console.shell.unlock();
      // With one lock still in place a held camera has had one command, the mute. A second one
      // here would mean it was turned on behind the locked screen.
      EXPECT_EQ(main.cameraSets.size(), row.mainCameraSets.empty() ? 0u : 1u)
          << row.why << ": the screen is still locked";
      console.shell.sim.signal(AwaySignal::screenUnlocked);
    } else {
      unlockBy(console, row.how);
    }
    EXPECT_EQ(main.cameraSets, row.mainCameraSets) << row.why;
    EXPECT_EQ(main.microphoneSets, row.mainMicrophoneSets) << row.why;
    if (pane) {
      EXPECT_EQ(pane->cameraSets, row.paneCameraSets) << row.why;
      EXPECT_EQ(pane->microphoneSets, row.paneMicrophoneSets) << row.why;
    }
    // Nothing may stay remembered after the last unlock, or a later unlock could turn on a device
    // that this lock had muted.
    EXPECT_TRUE(console.shell.app->mainCaptureHold().isEmpty()) << row.why;
    EXPECT_TRUE(console.shell.app->paneCaptureHold().isEmpty()) << row.why;
  }
}

// The page (or the room) starts its devices, or turns a held one on again,
// under the cover or the locked screen: muted at once, and turned on at the
// end of the lock because the hold took them.
TEST(HeldCapture, DevicesStartedWhileHeldAreMutedAtOnceAndRestoredAtTheEnd) {
  struct Row {
    LockKind how;
    bool inPane;
    bool liveBeforeLock;
    const char* why;
  };
  const Row rows[] = {
      {LockKind::app, false, false, "the console starts its camera and microphone under the cover"},
      {LockKind::app, true, false, "the room starts its call under the cover"},
      {LockKind::screen, false, false, "the console starts them while the screen is locked"},
      {LockKind::app, false, true, "the page turns its muted devices on again under the cover"},
  };
  for (const Row& row : rows) {
    Console console(AppFlavor::admin());
    console.show();
    auto& page = row.inPane ? *console.pane() : console.shell.main();
    if (row.liveBeforeLock) page.pageSetsCapture(CS::active, CS::active);
    lockBy(console, row.how);
    page.pageSetsCapture(CS::active, CS::active);
    EXPECT_EQ(page.cameraCaptureState(), CS::muted) << row.why;
    EXPECT_EQ(page.microphoneCaptureState(), CS::muted) << row.why;
    unlockBy(console, row.how);
    EXPECT_EQ(page.cameraCaptureState(), CS::active) << row.why;
    EXPECT_EQ(page.microphoneCaptureState(), CS::active) << row.why;
    EXPECT_TRUE(console.shell.app->mainCaptureHold().isEmpty()) << row.why;
    EXPECT_TRUE(console.shell.app->paneCaptureHold().isEmpty()) << row.why;
  }
}

// A visit with the main page's camera on, closing the window set to hide or to quit.
void startVisit(Console& console, bool quitOnClose) {
  if (quitOnClose) {
    // applySettings replaces the whole record, so the change starts from the current one to leave
    // the other settings as they are.
    AppSettings settings = console.shell.app->currentSettings();
    settings.closeWindow = MainWindowClose::quit;
    console.shell.app->applySettings(settings);
  }
  console.shell.main().pageSetsCapture(CS::active, CS::none);
}

// The flavor picks the title, and the flavor together with the way of leaving picks the confirm
// button. In the third row closing would hide the app, but the user quits, so the button has the
// quit words.
TEST(LeaveQuestion, EachFlavorAsksWithItsOwnWords) {
  struct Row {
    const AppFlavor* flavor;
    bool quitOnClose;
    bool quitting;
    const char* title;
    const char* confirm;
    const char* why;
  };
  const Row rows[] = {
      {&AppFlavor::client(), false, false, "Your camera or microphone is on", "Hide and keep it running",
       "client, close hides"},
      {&AppFlavor::client(), true, false, "Your camera or microphone is on", "Quit and leave the visit",
       "client, close quits"},
      {&AppFlavor::client(), false, true, "Your camera or microphone is on", "Quit and leave the visit",
       "client, quitting uses the quit words whatever the close setting"},
      {&AppFlavor::admin(), false, false, "Your camera or microphone is on in the console", "Hide and keep it running",
       "console, close hides"},
      {&AppFlavor::admin(), true, true, "Your camera or microphone is on in the console", "Quit and end it",
       "console, quitting"},
  };
  for (const Row& row : rows) {
    Console console(*row.flavor);
    startVisit(console, row.quitOnClose);
    if (row.quitting) {
      console.shell.sim.app.terminate();
    } else {
      console.shell.mainWindow().userCloses();
    }
    auto sheet = console.shell.mainWindow().sheet();
    ASSERT_TRUE(sheet) << row.why;
    EXPECT_EQ(sheet->alert.messageText, row.title) << row.why;
    // The confirming button comes first and Cancel second; the tests that press buttons by index
    // rely on this order.
    EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{row.confirm, "Cancel"})) << row.why;
    EXPECT_FALSE(console.shell.mainWindow().closed) << row.why;
    EXPECT_FALSE(console.shell.sim.app.terminated) << row.why << ": the answer waits for the sheet";
    EXPECT_FALSE(console.shell.sim.app.hidden) << row.why;
  }
}

// Button 0 confirms and button 1 cancels. Nothing has happened to the app before the press, so
// each result comes from the answer alone.
TEST(LeaveQuestion, TheAnswerDecidesLater) {
  struct Row {
    bool quitOnClose;
    bool quitting;
    std::size_t button;
    bool terminated;
    bool hidden;
    const char* why;
  };
  const Row rows[] = {
      {false, false, 0, false, true, "close, hide and keep it running"},
      {true, false, 0, true, false, "close, quit: the window closes and the app quits without a second question"},
      {true, false, 1, false, false, "close, cancelled: everything stays"},
      {false, true, 0, true, false, "quit confirmed: the late answer is yes"},
      {false, true, 1, false, false, "quit cancelled: the late answer is no"},
  };
  for (const Row& row : rows) {
    Console console(AppFlavor::client());
    startVisit(console, row.quitOnClose);
    auto& app = console.shell.sim.app;
    if (row.quitting) {
      app.terminate();
    } else {
      console.shell.mainWindow().userCloses();
    }
    console.shell.mainWindow().sheet()->pressButton(row.button);
    EXPECT_EQ(app.terminated, row.terminated) << row.why;
    EXPECT_EQ(app.hidden, row.hidden) << row.why;
    // The window closes only when closing it was what started the quit and the answer was yes. In
    // the fourth row the app terminates as well, but through the quit command, and the window is
    // not marked closed.
    EXPECT_EQ(console.shell.mainWindow().closed, row.quitOnClose && !row.quitting && row.button == 0) << row.why;
    // Closing with the quit setting leads on to a quit of the whole app, which would ask again if
    // the answer just given were not remembered.
    EXPECT_EQ(console.shell.mainWindow().sheets.size(), 1u) << row.why << ": one question only";
    EXPECT_EQ(console.shell.main().camera, CS::active) << row.why << ": the app leaves the call to the page";
  }
}

// A locked app has no one to ask, so it leaves although the camera is on. With a page alert on the
// window there is no room for the question, so the quit is cancelled and the alert stays.
TEST(LeaveQuestion, ALockedAppLeavesAtOnceAndAnOpenSheetMakesItWait) {
  struct Row {
    bool locked;
    bool sheetUp;
    bool terminated;
    const char* why;
  };
  const Row rows[] = {
      {true, false, true, "locked: quits without a question"},
      {false, true, false, "a page alert is up: the quit is cancelled, no second sheet"},
  };
  for (const Row& row : rows) {
    Console console(AppFlavor::client());
    startVisit(console, true);
    auto& window = console.shell.mainWindow();
    if (row.sheetUp) console.shell.main().runAlert("hello", frame(true));
    if (row.locked) console.shell.lock();
    // Counted after the alert is put up, so that the sheet of the second row is included and only
    // an added question would change the number.
    const auto sheetsBefore = window.sheets.size();
    console.shell.sim.app.terminate();
    EXPECT_EQ(console.shell.sim.app.terminated, row.terminated) << row.why;
    EXPECT_EQ(window.sheets.size(), sheetsBefore) << row.why;
    // After the quit attempt the close button is tried too and must follow the same rule: it works
    // when locked and is held back while the alert is up.
    window.userCloses();
    EXPECT_EQ(window.closed, row.locked) << row.why;
  }
}

// Only the pane's microphone is live here, so the question has to cover the second view too. The
// app is hidden and its window minimized first, because a sheet on a window that nobody sees could
// not be answered.
TEST(LeaveQuestion, QuittingDuringAPaneCallBringsTheAppForwardFirst) {
  Console console;
  console.show();
  console.pane()->pageSetsCapture(CS::none, CS::active);
  auto& app = console.shell.sim.app;
  app.hide();
  console.shell.mainWindow().miniaturize();
  // Earlier steps may have activated the app already, so only an increase over this number counts.
  const int activations = app.activateCount;
  app.terminate();
  EXPECT_FALSE(app.hidden);
  EXPECT_FALSE(console.shell.mainWindow().miniaturized);
  EXPECT_TRUE(console.shell.mainWindow().isKey());
  EXPECT_GT(app.activateCount, activations);
  auto sheet = console.shell.mainWindow().sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alert.buttons.front(), "Quit and end it");
}

// The system waits for an answer once the quit has been put off. The sheet outlives the delegate,
// and its yes must still reach the application, or the quit would hang.
TEST(LeaveQuestion, TheQuitAnswerComesEvenWhenTheDelegateIsGone) {
  Console console(AppFlavor::client());
  startVisit(console, false);
  console.shell.sim.app.terminate();
  auto sheet = console.shell.mainWindow().sheet();
  ASSERT_TRUE(sheet);
  console.shell.app.reset();
  sheet->pressButton(0);
  EXPECT_TRUE(console.shell.sim.app.terminated);
}

// With no device in use there is no sheet, and the close setting alone decides: hide leaves the
// window unclosed and the app running, quit ends both.
TEST(LeaveQuestion, WithoutACallClosingHidesOrQuitsAsSet) {
  for (const bool quitOnClose : {false, true}) {
    Console console(AppFlavor::client());
    if (quitOnClose) {
      AppSettings settings = console.shell.app->currentSettings();
      settings.closeWindow = MainWindowClose::quit;
      console.shell.app->applySettings(settings);
    }
    console.shell.mainWindow().userCloses();
    EXPECT_EQ(console.shell.mainWindow().closed, quitOnClose);
    EXPECT_EQ(console.shell.sim.app.terminated, quitOnClose);
    EXPECT_EQ(console.shell.sim.app.hidden, !quitOnClose);
    EXPECT_FALSE(console.shell.mainWindow().sheet());
  }
}

// The inhibitor must come and go with the calls: set by a muted camera in the main page, gone when
// that ends, set again by the pane's devices, and gone once the page asks for the pane to close.
TEST(LogoutInhibitor, HeldWhileACallRunsInEitherView) {
  Console console;
  auto& app = console.shell.sim.app;
  EXPECT_FALSE(app.logoutInhibitor);
  console.shell.main().pageSetsCapture(CS::muted, CS::none);
  EXPECT_EQ(app.logoutInhibitor,
            std::optional<std::string>(
                "A Doxy video or dictation is running. Quitting ends it, and you leave the call on your side."))
      << "a muted device is still a call";
  console.shell.main().pageSetsCapture(CS::none, CS::none);
  EXPECT_FALSE(app.logoutInhibitor);
  console.show();
  console.pane()->pageSetsCapture(CS::active, CS::active);
  EXPECT_TRUE(app.logoutInhibitor);
  console.post(R"({"v":1,"op":"close"})");
  EXPECT_FALSE(app.logoutInhibitor) << "closing the pane ends its call";
}

}  // namespace
}  // namespace qlm::testing
