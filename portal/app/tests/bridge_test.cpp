/*
 * Checks the traffic between the web page and the app in both directions, on a simulated shell.
 * Inward, dock badge messages and named requests are posted as the page would post them, and the
 * tests read the dock, the badge count or the reply. Outward, deliverPagePlace and raiseOnPage are
 * called directly, and the tests read which scripts ran and which pages were loaded. What the main
 * page shows at that moment decides much of the outcome, so the tests set it with showMain or
 * finishLoad first.
 */
#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

const char* const badgeOf3 = R"({"v":1,"count":3})";

// Describes who posts the badge message and what the main view shows at that time.
struct BadgeSenderCase {
  const char* reason;
  bool fromChild;
  bool mainFrame;
  SecurityOrigin origin;
  std::string mainPage;  // a site path, or "offline"
};

// The first row is the accepted case, and each other row departs from it in one respect, so every
// check has to refuse by itself.
TEST(PageCheck, ABadgeMessageFromAnythingButAnOwnPagesMainFrameIsRefused) {
  const std::vector<BadgeSenderCase> cases{
      {
          "own page, main frame",
          false,
          true,
          practiceOrigin(),
          "/portal",
      },
      {"iframe of an own page", false, false, practiceOrigin(), "/portal"},
      {"frame claiming another origin", false, true, otherOrigin(), "/portal"},
      {"practice page that is not an own page", false, true, practiceOrigin(), "/about"},
      {"child window", true, true, practiceOrigin(), "/portal"},
      {"the offline page", false, true, practiceOrigin(), "offline"},
  };
  for (const auto& row : cases) {
    Shell shell;
    if (row.mainPage == "offline") {
      // The offline page is a local file and not a site path, so its load is finished directly
      // instead of through showMain.
      shell.main().finishLoad(*Url::fileUrl(offlinePath));
    } else {
      shell.showMain(row.mainPage);
    }
    auto sender = row.fromChild ? shell.openChild() : shell.mainPtr();
    auto posted = sender->postMessage("qlmDockBadge", ScriptBody::ofText(badgeOf3), row.mainFrame, row.origin);
    EXPECT_TRUE(posted.delivered) << row.reason << ": a child shares its opener's channels";
    // The accepted row is recognised by its reason text. Changing that text in the table means
    // changing it here as well.
    const bool accepted = std::string(row.reason) == "own page, main frame";
    EXPECT_EQ(shell.sim.dock.label, accepted ? std::optional<std::string>("3") : std::nullopt) << row.reason;
    EXPECT_EQ(shell.app->badgeCount(), accepted ? 3 : 0) << row.reason;
  }
}

// A count of 120 is labelled "99+" but kept as 120. The bad messages that follow are a fraction,
// another version, a boolean and a body that is not text; none may clear or replace what the good
// one set.
TEST(DockBadge, MalformedCountsAreDroppedAndTheBadgeKeepsItsState) {
  Shell shell;
  shell.showMain("/portal");
  shell.main().postMessage("qlmDockBadge", ScriptBody::ofText(R"({"v":1,"count":120})"), true, practiceOrigin());
  EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("99+"));
  EXPECT_EQ(shell.sim.dock.count, 120) << "docks that draw counts get the page's count, not the label's";
  for (const char* body : {R"({"v":1,"count":2.5})", R"({"v":2,"count":1})", R"({"v":1,"count":true})"}) {
    shell.main().postMessage("qlmDockBadge", ScriptBody::ofText(body), true, practiceOrigin());
    EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("99+")) << body;
  }
  shell.main().postMessage("qlmDockBadge", ScriptBody::notText(), true, practiceOrigin());
  EXPECT_EQ(shell.app->badgeCount(), 120);
}

// Moving between portal pages keeps the badge, while reaching the sign-in page resets both the
// label and the count. The last message shows that the reset does not block later counts.
TEST(DockBadge, SigningOutClearsTheBadgeAndTheNextCountShowsAgain) {
  Shell shell;
  shell.showMain("/portal/messages");
  shell.main().postMessage("qlmDockBadge", ScriptBody::ofText(badgeOf3), true, practiceOrigin());
  shell.showMain("/portal?tab=journal");
  EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("3")) << "still signed in";
  shell.showMain("/signin");
  EXPECT_FALSE(shell.sim.dock.label);
  EXPECT_EQ(shell.app->badgeCount(), 0);
  shell.showMain("/portal");
  shell.main().postMessage("qlmDockBadge", ScriptBody::ofText(R"({"v":1,"count":1})"), true, practiceOrigin());
  EXPECT_EQ(shell.sim.dock.label, std::optional<std::string>("1"));
}

// The page and the handler are held here beyond the app's end, and the message goes straight to
// the handler. It must find the delegate gone and leave the dock alone.
TEST(DockBadge, TheHandlerDoesNothingOnceTheDelegateIsGone) {
  Shell shell;
  shell.showMain("/portal");
  auto page = shell.mainPtr();
  auto handler = shell.app->dockBadgeHandler();
  shell.app.reset();
  handler->didReceiveScriptMessage({"qlmDockBadge", ScriptBody::ofText(badgeOf3), page, true, practiceOrigin()});
  EXPECT_FALSE(shell.sim.dock.label);
}

// The body "{}" is not a valid request for any of the names, so known and unknown names must end
// in the same "refused" error, in both flavors.
TEST(Router, EveryNameIsRefusedUntilItsFeatureAnswers) {
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    LaunchOptions options;
    options.flavor = flavor;
    Shell shell(options);
    shell.showMain(flavor->homePath);
    for (const char* name : {"qlmReminders", "qlmAdminAlerts", "qlmDoxyPane", "somethingElse"}) {
      // Starts empty so that a reply that never came is told apart from a reply with the wrong
      // content.
      std::optional<ScriptReplyValue> got;
      shell.app->didReceiveScriptMessage({name, ScriptBody::ofText("{}"), shell.mainPtr(), true, practiceOrigin()},
                                         makeScriptReply([&](ScriptReplyValue value) { got = value; }));
      ASSERT_TRUE(got) << name;
      ASSERT_TRUE(std::holds_alternative<ScriptError>(*got)) << name;
      EXPECT_EQ(std::get<ScriptError>(*got).message, "refused") << name;
    }
  }
}

// `raises` expects a "go" event in the running page and `loads` a new page load; both false means
// the place is dropped.
struct PlaceCase {
  const char* reason;
  std::optional<std::string> mainPage;  // none: nothing loaded yet
  bool offline;
  bool raises;
  bool loads;
};

TEST(DeliverPagePlace, TheMainPagesStateDecidesBetweenEventLoadAndNothing) {
  const std::vector<PlaceCase> cases{
      {"a running app page gets the event", "/portal?tab=journal", false, true, false},
      {"the sign-in page loads the place", "/signin", false, false, true},
      {"the offline page does nothing", std::nullopt, true, false, false},
      {"no finished page yet loads the place", std::nullopt, false, false, true},
      {"another own page does nothing", "/checkout", false, false, false},
  };
  for (const auto& row : cases) {
    Shell shell;
    if (row.mainPage) shell.showMain(*row.mainPage);
    if (row.offline) shell.main().finishLoad(*Url::fileUrl(offlinePath));
    // Counted after the page is set up, so the launch's own load is left out and only what the
    // delivery adds is measured.
    const auto loadsBefore = shell.main().loads.size();
    // The two arguments name the same place in two forms: the target travels in the event, the
    // path is used when a page has to be loaded.
    shell.app->deliverPagePlace("journal", "/portal?tab=journal");
    EXPECT_EQ(goTargets(shell.main()), row.raises ? std::vector<std::string>{"journal"} : std::vector<std::string>{})
        << row.reason;
    EXPECT_EQ(shell.main().loads.size(), loadsBefore + (row.loads ? 1u : 0u)) << row.reason;
    if (row.loads) {
      EXPECT_EQ(shell.main().loads.back().url.absoluteString(), std::string(siteAddress) + "/portal?tab=journal")
          << row.reason;
    }
  }
}

// The first path belongs to the admin app, and the second address lies outside the site although
// its path looks like an own page. Neither may raise an event or add to the one load already
// there.
TEST(DeliverPagePlace, APlaceOutsideTheFlavorsPagesIsDropped) {
  Shell shell;
  shell.showMain("/portal");
  shell.app->deliverPagePlace("tasks", "/admin?tab=tasks");
  shell.app->deliverPagePlace("x", "https://example.org/portal");
  EXPECT_TRUE(shell.main().scripts.empty());
  EXPECT_EQ(shell.main().loads.size(), 1u);
}

// The target holds quotes, a backslash, a line separator and a closing script tag, all of which
// could break a script built by pasting text together. The function body must stay the same fixed
// text, with the target and the event name passed beside it as arguments.
TEST(RaiseOnPage, ATargetWithQuotesAndBackslashesTravelsAsAnArgumentUnchanged) {
  Shell shell;
  shell.showMain("/portal");
  const std::string target = "a\"b\\c');alert(1)//\u2028</script>";
  EXPECT_TRUE(shell.app->raiseOnPage(target));
  ASSERT_EQ(shell.main().scripts.size(), 1u);
  const auto& script = shell.main().scripts[0];
  EXPECT_EQ(script.functionBody,
            "window.dispatchEvent(new CustomEvent(name, { detail: { v: 1, type: \"go\", target: target } }));");
  EXPECT_EQ(script.argument("target"), std::optional<std::string>(target));
  EXPECT_EQ(script.argument("name"), std::optional<std::string>("qlm-desktop-dock-open"));
}

// Two separate reasons for false: first the sign-in page is showing, then a signed-in page is
// showing but the app is locked.
TEST(RaiseOnPage, NothingIsRaisedOffTheSignedInAppOrWhileLocked) {
  Shell shell;
  shell.showMain("/signin");
  EXPECT_FALSE(shell.app->raiseOnPage("settings"));
  shell.showMain("/portal");
  shell.lock();
  EXPECT_FALSE(shell.app->raiseOnPage("settings"));
  EXPECT_TRUE(shell.main().scripts.empty());
}

}  // namespace
}  // namespace qlm::testing
