/*
 * Checks when an absence locks the app and how the lock cover and the unlock prompt behave,
 * against a simulated system. Each test builds its own Shell, sends away signals or locks
 * directly, moves time by advancing the simulated queue, and then reads the delegate's state, the
 * windows and the prompts. An absence runs from the first away signal to the return, where its
 * length decides the lock. Locking covers the windows and hides their pages, and a successful
 * prompt reply undoes that once the main queue has run.
 */
#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

// The setting goes in as a stored value, so it is in place when the Shell launches. Tests without
// it run on the default, which here locks at 300 s but not yet at 250 s.
LaunchOptions lockAfterOneMinute() {
  LaunchOptions options;
  options.stored = {{"qlm.lockAfterMinutes", 1}};
  return options;
}

struct HiddenCase {
  const char* reason;
  double seconds;
  bool locks;
};

TEST(AwayState, HiddenThenUnhiddenLocksFromTheLockAfterTimeOn) {
  const std::vector<HiddenCase> cases{
      {"59 s with a 1-minute setting", 59, false},
      {"exactly 60 s", 60, true},
      {"61 s", 61, true},
  };
  for (const auto& row : cases) {
    // A new Shell per row keeps the lock and the open prompt of one row out of the next one's
    // counts.
    Shell shell(lockAfterOneMinute());
    shell.showMain("/portal");
    shell.sim.app.hide();
    shell.sim.signal(AwaySignal::applicationHidden);
    EXPECT_TRUE(shell.app->awaySince) << row.reason;
    // The limit is 1 minute and is inclusive: 59 s stays open, while 60 s and 61 s lock.
    shell.sim.queue.advance(row.seconds);
    shell.sim.app.unhide();
    shell.sim.signal(AwaySignal::applicationUnhidden);
    EXPECT_FALSE(shell.app->awaySince) << row.reason;
    EXPECT_EQ(shell.app->isLocked(), row.locks) << row.reason;
    EXPECT_EQ(shell.sim.authentication.openPrompts(), row.locks ? 1u : 0u) << row.reason << ": asked at once";
  }
}

TEST(AwayState, TheSignInPageDoesNotLockUnlessAChildWindowIsOpen) {
  for (bool childOpen : {false, true}) {
    Shell shell;
    shell.showMain("/signin");
    if (childOpen) shell.openChild();
    shell.sim.signal(AwaySignal::screenLocked);
    // An hour is far beyond the limit, so the open child window alone makes the difference between
    // the two runs.
    shell.sim.queue.advance(3600);
    shell.sim.signal(AwaySignal::screenUnlocked);
    EXPECT_EQ(shell.app->isLocked(), childOpen) << childOpen;
  }
}

TEST(AwayState, AMinimizedWindowKeepsCountingFromTheFirstMoment) {
  Shell shell;
  shell.showMain("/portal");
  shell.mainWindow().miniaturize();
  shell.sim.signal(AwaySignal::mainWindowMiniaturized);
  // The screen lock that follows must not overwrite this moment. Screen unlock comes at 200 + 50 =
  // 250 s and ends nothing, because the window is still minimized. Another 50 s makes 300 s, and
  // restoring the window then locks. Restarting the count at the screen lock would give only 100 s
  // and no lock.
  const auto firstMoment = shell.app->awaySince;
  shell.sim.queue.advance(200);
  shell.sim.signal(AwaySignal::screenLocked);
  shell.sim.queue.advance(50);
  shell.sim.signal(AwaySignal::screenUnlocked);
  EXPECT_EQ(shell.app->awaySince, firstMoment) << "still minimized: keep counting";
  EXPECT_FALSE(shell.app->isLocked());
  shell.sim.queue.advance(50);
  shell.mainWindow().deminiaturize();
  shell.sim.signal(AwaySignal::mainWindowDeminiaturized);
  EXPECT_TRUE(shell.app->isLocked()) << "300 s since minimizing";
}

TEST(AwayState, ClosingTheMainWindowHidesTheAppAndStartsTheAbsence) {
  Shell shell;
  shell.showMain("/portal");
  shell.mainWindow().userCloses();
  // The test sends no signal itself; the absence has to come from the hide that closing the window
  // causes, so the queue must run before awaySince is read.
  shell.sim.run();
  ASSERT_TRUE(shell.app->awaySince) << "the app's own hide counts as away";
  shell.sim.queue.advance(300);
  shell.sim.app.unhide();
  shell.sim.run();
  EXPECT_TRUE(shell.app->isLocked());
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 1u);
}

TEST(AwayState, SwitchingToAnotherAppCountsNoAbsence) {
  Shell shell;
  shell.showMain("/portal");
  // Being inactive is not being away: even an hour behind another app leaves awaySince empty, so
  // there is nothing to measure on return.
  shell.sim.app.active = false;
  shell.sim.queue.advance(3600);
  shell.sim.app.active = true;
  shell.sim.signal(AwaySignal::applicationBecameActive);
  EXPECT_FALSE(shell.app->awaySince);
  EXPECT_FALSE(shell.app->isLocked());
}

TEST(AwayState, SleepAndWakeCountAsAbsence) {
  Shell shell;
  shell.showMain("/portal");
  shell.sim.signal(AwaySignal::willSleep);
  EXPECT_TRUE(shell.app->asleep);
  shell.sim.queue.advance(400);
  shell.sim.signal(AwaySignal::didWake);
  EXPECT_FALSE(shell.app->asleep);
  EXPECT_TRUE(shell.app->isLocked());
}

// The lock and the question are separate steps. While the app is inactive the lock takes effect at
// once, but the prompt is put off and remembered in unlockAskWaiting; the next activation opens it
// and clears the flag.
TEST(AwayState, ALockDecidedInTheBackgroundAsksAtTheNextActivation) {
  Shell shell;
  shell.showMain("/portal");
  shell.sim.app.active = false;
  shell.sim.signal(AwaySignal::screenLocked);
  shell.sim.queue.advance(600);
  shell.sim.signal(AwaySignal::screenUnlocked);
  EXPECT_TRUE(shell.app->isLocked());
  EXPECT_TRUE(shell.app->unlockAskWaiting);
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 0u);
  shell.sim.app.active = true;
  shell.sim.signal(AwaySignal::applicationBecameActive);
  EXPECT_FALSE(shell.app->unlockAskWaiting);
  // This has to be an ASSERT, since the next line indexes the first prompt.
  ASSERT_EQ(shell.sim.authentication.openPrompts(), 1u);
  EXPECT_EQ(shell.sim.authentication.prompts[0]->reason, "unlock your Quellmoor Client Portal");
}

// There is no state left to inspect, so the test passes if the signal is delivered without
// touching the destroyed delegate.
TEST(AwayState, SignalsAfterTheDelegateIsGoneDoNothing) {
  Shell shell;
  shell.app.reset();
  shell.sim.signal(AwaySignal::applicationHidden);
  SUCCEED();
}

TEST(LockCover, TheCoverIsUpBeforeAnythingElseAndHidesThePage) {
  Shell shell;
  shell.showMain("/portal");
  shell.lock();
  auto cover = shell.mainWindow().cover();
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->firstResponder);
  EXPECT_EQ(cover->look.title, "Locked");
  EXPECT_EQ(cover->look.buttonTitle, "Unlock");
  EXPECT_DOUBLE_EQ(cover->look.background.blue, 0.212);
  EXPECT_EQ(cover->look.background.alpha, 1.0);
  EXPECT_TRUE(shell.main().isHidden());
  EXPECT_EQ(shell.captureHoldUpdates, 1);
}

TEST(LockCover, OnlyReturnAndKeypadEnterAsk) {
  const std::vector<std::pair<std::uint16_t, bool>> keys{{36, true}, {76, true}, {49, false}, {53, false}, {0, false}};
  for (const auto& [code, asks] : keys) {
    // Each key needs its own Shell, because a prompt left open by 36 or 76 would be counted for
    // the next key.
    Shell shell;
    shell.lock();
    shell.mainWindow().cover()->pressKey(code);
    EXPECT_EQ(shell.sim.authentication.openPrompts(), asks ? 1u : 0u) << code;
  }
}

TEST(LockCover, TwoUnlockPressesStartOnePrompt) {
  Shell shell;
  shell.lock();
  shell.mainWindow().cover()->pressUnlock();
  shell.mainWindow().cover()->pressUnlock();
  shell.mainWindow().cover()->pressKey(36);
  // While unlockAsking is set, further presses of the button or the key are ignored, so three
  // presses give one prompt.
  EXPECT_EQ(shell.sim.authentication.prompts.size(), 1u);
  EXPECT_TRUE(shell.app->unlockAsking);
}

TEST(LockCover, APersistentStoreLocksAtLaunchAndAsksAtOnce) {
  LaunchOptions options;
  // Launch is held back so that the engine can report persistent stores first; the lock is decided
  // during launch and would miss a later change.
  options.launch = false;
  Shell shell(options);
  shell.sim.engine.persistentStores = true;
  shell.launch();
  EXPECT_TRUE(shell.app->isLocked()) << "browsing data that survives a run is covered from the start";
  EXPECT_FALSE(shell.app->unlocked);
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 1u) << "the owner is asked at once";
  shell.answerPrompt(true);
  EXPECT_FALSE(shell.app->isLocked());
}

TEST(LockCover, LockingWhileTheCoverIsUpGoesStraightToThePrompt) {
  Shell shell;
  shell.lock();
  auto cover = shell.mainWindow().cover();
  const auto coversBefore = shell.mainWindow().covers.size();
  // The first lock only puts up the cover, so the prompt counted below comes from the second call.
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 0u);
  shell.app->presentLockIfNeeded(true);
  EXPECT_EQ(shell.mainWindow().covers.size(), coversBefore) << "no second cover";
  EXPECT_EQ(shell.mainWindow().cover(), cover);
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 1u) << "straight to the prompt";
}

TEST(LockCover, AFailedPromptLeavesTheCoverAndUnlockAsksAgain) {
  Shell shell;
  shell.lock();
  shell.mainWindow().cover()->pressUnlock();
  shell.answerPrompt(false);
  EXPECT_TRUE(shell.app->isLocked());
  // The failed reply must clear unlockAsking, or the next press would be swallowed as a repeat.
  EXPECT_FALSE(shell.app->unlockAsking);
  EXPECT_TRUE(shell.main().isHidden());
  shell.mainWindow().cover()->pressUnlock();
  EXPECT_EQ(shell.sim.authentication.openPrompts(), 1u);
}

TEST(LockCover, TheReplyTouchesNothingBeforeTheMainQueueRuns) {
  Shell shell;
  shell.lock();
  shell.mainWindow().cover()->pressUnlock();
  // The reply is only queued here. Lock state belongs to the main queue, so both flags keep their
  // values until run().
  ASSERT_TRUE(shell.sim.authentication.replyFromAnotherThread(true));
  EXPECT_TRUE(shell.app->isLocked());
  EXPECT_TRUE(shell.app->unlockAsking);
  shell.sim.run();
  EXPECT_FALSE(shell.app->isLocked());
}

TEST(LockCover, AReplyAfterTheDelegateIsGoneDoesNothing) {
  Shell shell;
  shell.lock();
  shell.mainWindow().cover()->pressUnlock();
  // The test holds its own pointer so that the page can still be examined after the delegate is
  // gone; a late success must not reveal it.
  auto page = shell.mainPtr();
  shell.app.reset();
  shell.answerPrompt(true);
  EXPECT_TRUE(page->isHidden());
}

TEST(LockCover, TwoChildWindowsAreCoveredAndUncoveredWithTheirFocusBack) {
  Shell shell;
  auto first = shell.openChild();
  auto second = shell.openChild();
  shell.lock();
  for (const auto& page : {first, second}) {
    EXPECT_TRUE(shell.windowOf(page).cover()) << "covered";
    EXPECT_TRUE(page->isHidden());
  }
  shell.unlock();
  for (const auto& page : {first, second}) {
    auto& window = shell.windowOf(page);
    EXPECT_FALSE(window.cover()) << "uncovered";
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(window.firstResponder, page.get());
  }
  EXPECT_EQ(shell.mainWindow().firstResponder, &shell.main());
  // The delegate's own record of each cover must be cleared too, not just the one in the window.
  for (const auto& child : shell.app->childWindows) EXPECT_FALSE(child.cover);
}

// Nobody could lift a cover on such a device, so the request to lock is dropped even though
// unlocked is false.
TEST(LockCover, ADeviceThatCannotAuthenticateShowsNoCover) {
  Shell shell;
  shell.sim.authentication.canEvaluate = false;
  shell.app->unlocked = false;
  shell.app->presentLockIfNeeded(true);
  EXPECT_FALSE(shell.app->isLocked());
}

TEST(LockCover, LockingEndsSheetsOnChildWindowsToo) {
  Shell shell;
  auto child = shell.openChild();
  auto answer = child->runConfirm("Sure?", frame(true));
  ASSERT_TRUE(shell.windowOf(child).sheet());
  shell.lock();
  EXPECT_FALSE(shell.windowOf(child).sheet());
  // Ending the sheet answers the page's question with false, as if declined, so the page is not
  // left waiting for a reply.
  EXPECT_EQ(*answer, std::optional<bool>(false));
}

}  // namespace
}  // namespace qlm::testing
