/*
 * Checks where in the shell's own sequences the feature hooks are called: during lock, unlock,
 * page loads and zoom changes. The fixture records the name of each hook in steps and calls onStep
 * at that moment, so a test can read the order from the list and sample the shell's state from the
 * callback. Steps are cleared just before the action under test, because launching and earlier
 * loads may have recorded some.
 */
#include "portal/app/tests/shell_fixture.hpp"

#include <map>

namespace qlm::testing {
namespace {

using Steps = std::vector<std::string>;

TEST(Hooks, LockTakesTheSettingsWindowFirstAndHidesThePaneAfterTheMainPageBeforeTheChildren) {
  Shell shell;
  shell.showMain("/portal");
  auto child = shell.openChild();
  // An open confirm on the child gives the lock something to tear down; finding it still up at the
  // first hook shows that the hook runs before the sheets are ended.
  auto answer = child->runConfirm("Sure?", frame(true));
  ASSERT_TRUE(shell.windowOf(child).sheet());
  std::map<std::string, bool> seen;
  shell.onStep = [&](const std::string& step) {
    if (step == "settingsWindow") {
      seen["locked at the settings window"] = shell.app->isLocked();
      seen["sheet up at the settings window"] = shell.windowOf(child).sheet() != nullptr;
    }
    if (step == "paneLocked") {
      seen["page hidden at the pane"] = shell.main().isHidden();
      seen["child covered at the pane"] = shell.windowOf(child).cover() != nullptr;
    }
  };
  shell.steps.clear();
  shell.lock();
  EXPECT_EQ(shell.steps, (Steps{"settingsWindow", "paneLocked", "captureHold"}));
  // A hook that did not run leaves its keys out of the map, so this comparison fails for a missing
  // hook as well as for a wrong state.
  EXPECT_EQ(seen, (std::map<std::string, bool>{{"child covered at the pane", false},
                                               {"locked at the settings window", false},
                                               {"page hidden at the pane", true},
                                               {"sheet up at the settings window", true}}));
}

TEST(Hooks, UnlockShowsThePaneOnceTheCoverIsDownBeforeTheHoldAndThePlaces) {
  Shell shell;
  shell.showMain("/portal");
  shell.lock();
  // Gives the unlock a place to go, so that the reminder step is part of the order.
  shell.app->setPendingReminderPathForTesting("/portal/todo");
  // Starts as true so that a hook that is never called fails the test too.
  bool lockedAtThePane = true;
  shell.onStep = [&](const std::string& step) {
    if (step == "paneUnlocked") lockedAtThePane = shell.app->isLocked() || shell.main().isHidden();
  };
  shell.steps.clear();
  shell.unlock();
  EXPECT_EQ(shell.steps, (Steps{"paneUnlocked", "captureHold", "reminder"}));
  EXPECT_FALSE(lockedAtThePane) << "the cover is down and the page shown first";
}

TEST(Hooks, OnlyTheMainPagesLoadsHideAndCloseThePane) {
  struct Row {
    bool child;
    bool finish;
    Steps steps;
    const char* why;
  };
  const Row rows[] = {
      {false, false, {"hidePane"}, "the main page starts a load"},
      {false, true, {"closePane"}, "the main page finished one"},
      {true, false, {}, "a child window's load leaves the pane"},
      {true, true, {}, "a child window's finished load too"},
  };
  for (const auto& row : rows) {
    Shell shell;
    auto page = row.child ? shell.openChild() : shell.mainPtr();
    shell.steps.clear();
    if (row.finish) {
      page->finishLoad(site("/portal"));
    } else {
      page->startProvisionalNavigation();
    }
    EXPECT_EQ(shell.steps, row.steps) << row.why;
  }
}

TEST(Hooks, ThePaneClosesAfterTheRevealAndBeforeTheBadgeIsCleared) {
  Shell shell;
  shell.showMain("/portal");
  shell.main().postMessage("qlmDockBadge", ScriptBody::ofText(R"({"v":1,"count":3})"), true, practiceOrigin());
  ASSERT_EQ(shell.sim.dock.label, std::optional<std::string>("3"));
  std::optional<std::string> badgeAtThePane;
  bool shownAtThePane = false;
  shell.onStep = [&](const std::string& step) {
    if (step != "closePane") return;
    // The sign-in page's load ends by clearing the badge, so a 3 seen here means the hook came
    // first.
    badgeAtThePane = shell.sim.dock.label;
    shownAtThePane = shell.app->isMainPageShown() && shell.main().alphaAnimationSeconds.has_value();
  };
  shell.showMain("/signin");
  EXPECT_EQ(badgeAtThePane, std::optional<std::string>("3")) << "the badge check comes after the pane";
  EXPECT_TRUE(shownAtThePane) << "the reveal comes before the pane";
  EXPECT_FALSE(shell.sim.dock.label);
}

TEST(Hooks, ThePaneIsPlacedAgainAfterTheZoomButNotWhileLocked) {
  Shell shell;
  double zoomAtThePane = 0;
  shell.onStep = [&](const std::string& step) {
    if (step == "placePane") zoomAtThePane = shell.main().pageZoom();
  };
  shell.steps.clear();
  shell.sim.app.choose("View", "Zoom In");
  EXPECT_EQ(shell.steps, Steps{"placePane"});
  // Had the hook run before the zoom was applied, it would have read 1.0 here.
  EXPECT_DOUBLE_EQ(zoomAtThePane, 1.1) << "placed for the new zoom";
  shell.lock();
  shell.steps.clear();
  shell.sim.app.choose("View", "Zoom Out");
  EXPECT_TRUE(shell.steps.empty());
}

TEST(Hooks, HooksNoFeatureFilledDoNothing) {
  LaunchOptions options;
  options.hooks = false;
  Shell shell(options);
  // The same loads, zoom, lock and unlock that call hooks above must pass with none set.
  shell.main().startProvisionalNavigation();
  shell.showMain("/portal");
  shell.sim.app.choose("View", "Zoom In");
  shell.lock();
  shell.unlock();
  EXPECT_FALSE(shell.app->isLocked());
  EXPECT_TRUE(shell.steps.empty());
}

}  // namespace
}  // namespace qlm::testing
