#include "portal/app/tests/shell_fixture.hpp"

#include <limits>

namespace qlm::testing {
namespace {

// Builds a navigation from main frame to main frame. Tests change the result for other situations,
// such as a subframe target or a download. The clicked flag matters because several rules treat a
// link activation differently from a navigation the page starts by itself.
NavigationAction mainFrameAction(const std::string& address, bool clicked = true) {
  NavigationAction action;
  action.url = url(address);
  action.targetFrame = frame(true);
  action.sourceFrame = frame(true);
  action.navigationType = clicked ? NavigationType::linkActivated : NavigationType::other;
  return action;
}

struct MainNavigationCase {
  const char* reason;
  std::string address;
  NavigationPolicy policy;
  bool handedToSystem;
};

TEST(NavigationPolicy, TheMainWindowShowsOnlyOwnPagesAndHandsOthersToTheSystem) {
  const std::string practice = siteAddress;
  // Scheme, host and path all count. Host and scheme match in any letter case, http on the
  // practice's host is treated as the web, and /about is a practice page the app does not show.
  // Web, mail and phone addresses go to the system; other schemes and files are cancelled and go
  // nowhere.
  const std::vector<MainNavigationCase> cases{
      {"own page", practice + "/portal/journal", NavigationPolicy::allow, false},
      {"own page, host in upper case", "https://PORTAL.quellmoor.localhost:8443/signin", NavigationPolicy::allow,
       false},
      {"practice page that is not the app's", practice + "/about", NavigationPolicy::cancel, true},
      {"the wider web", "https://example.org/", NavigationPolicy::cancel, true},
      {"practice host over http is the web", "http://portal.quellmoor.localhost:8443/portal", NavigationPolicy::cancel,
       true},
      {"mail address", "mailto:care@quellmoor.example", NavigationPolicy::cancel, true},
      {"phone in upper case", "TEL:+15550100", NavigationPolicy::cancel, true},
      {"another app's scheme", "facetime:someone", NavigationPolicy::cancel, false},
      {"a file", "file:///etc/passwd", NavigationPolicy::cancel, false},
  };
  for (const auto& row : cases) {
    Shell shell;
    shell.showMain("/portal");
    auto answer = shell.main().proposeNavigation(mainFrameAction(row.address));
    // The answer is a pointer to an optional, so this confirms that a decision was made before the
    // next line dereferences it twice.
    ASSERT_TRUE(*answer) << row.reason;
    EXPECT_EQ(**answer, row.policy) << row.reason;
    EXPECT_EQ(shell.sim.opener.opened.size(), row.handedToSystem ? 1u : 0u) << row.reason;
  }
}

TEST(NavigationPolicy, NothingIsHandedToTheSystemWhileLocked) {
  for (const char* address : {"https://example.org/", "mailto:care@quellmoor.example"}) {
    Shell shell;
    shell.showMain("/portal");
    // Both addresses are handed over when the app is unlocked, so the lock alone explains the
    // empty list.
    shell.lock();
    auto answer = shell.main().proposeNavigation(mainFrameAction(address));
    EXPECT_EQ(**answer, NavigationPolicy::cancel) << address;
    EXPECT_TRUE(shell.sim.opener.opened.empty()) << address;
  }
}

TEST(NavigationPolicy, ReDecidedNavigationsWithoutAGestureReachTheSystemAtMostOncePerInterval) {
  Shell shell;
  shell.showMain("/portal");
  // Imitates a navigation that is decided a second time with no user gesture known, which is the
  // kind the interval limits.
  auto unasked = [](const std::string& address) {
    auto action = mainFrameAction(address, false);
    action.redecidedWithoutGesture = true;
    return action;
  };
  struct Step {
    double afterSeconds;
    NavigationAction action;
    std::size_t opened;  // hand-offs so far
    const char* why;
  };
  // The steps share one Shell and one clock, so the counts add up. The hand-offs happen at 0 s, 2
  // s and 5.5 s, while the attempts at 1 s and 2 s are held back. The interval is shared by web
  // and mail addresses, and an action without the redecided flag passes during it.
  const Step steps[] = {
      {0, unasked("https://example.org/1"), 1, "the first one goes"},
      {1, unasked("https://example.org/2"), 1, "a second within the interval is held back"},
      {1, unasked("mailto:a@example.org"), 1, "mail addresses too"},
      {0, mainFrameAction("https://example.org/clicked", false), 2, "an engine's own question is not limited"},
      {3.5, unasked("https://example.org/3"), 3, "once the interval has passed, one goes again"},
  };
  for (const Step& step : steps) {
    shell.sim.simClock.advance(step.afterSeconds);
    EXPECT_EQ(**shell.main().proposeNavigation(step.action), NavigationPolicy::cancel) << step.why;
    EXPECT_EQ(shell.sim.opener.opened.size(), step.opened) << step.why;
  }
}

TEST(NavigationPolicy, ADownloadLinkToAnAppPageDownloadsButToTheWebOpensTheBrowser) {
  Shell shell;
  auto toApp = mainFrameAction(std::string(siteAddress) + "/portal/files/1");
  toApp.shouldPerformDownload = true;
  EXPECT_EQ(**shell.main().proposeNavigation(toApp), NavigationPolicy::download);
  // The download flag does not override the address rule: a web file is still cancelled here and
  // goes to the browser, which accounts for the single hand-off below.
  auto toWeb = mainFrameAction("https://example.org/file.pdf");
  toWeb.shouldPerformDownload = true;
  EXPECT_EQ(**shell.main().proposeNavigation(toWeb), NavigationPolicy::cancel);
  EXPECT_EQ(shell.sim.opener.opened.size(), 1u);
}

TEST(NavigationPolicy, APracticeBlobInTheMainWindowReopensAsAChildWindow) {
  Shell shell;
  shell.showMain("/portal");
  const std::string blob = std::string("blob:") + siteAddress + "/8f2c-11";
  auto answer = shell.main().proposeNavigation(mainFrameAction(blob));
  EXPECT_EQ(**answer, NavigationPolicy::cancel);
  ASSERT_EQ(shell.main().scripts.size(), 1u);
  // The blob is reopened by a script in the page that made it, and the address travels as an
  // argument instead of being pasted into the script text, so no quoting is needed.
  EXPECT_EQ(shell.main().scripts[0].functionBody, "window.open(address, \"_blank\");");
  EXPECT_EQ(shell.main().scripts[0].argument("address"), std::optional<std::string>(blob));

  // The page opens it again: a child window that shows the blob in place.
  NavigationAction reopen;
  reopen.url = url(blob);
  reopen.sourceFrame = frame(true);
  auto child = std::static_pointer_cast<sim::SimWebView>(shell.main().requestNewWindow(reopen));
  ASSERT_TRUE(child);
  EXPECT_EQ(shell.app->childWindowCount(), 1u);
  // The same address that the main window cancelled is allowed in the child, otherwise the blob
  // would be sent round again and never shown.
  EXPECT_EQ(**child->proposeNavigation(mainFrameAction(blob)), NavigationPolicy::allow);
}

TEST(ChildWindows, AnEmptyChildPointedAtAMailAddressOpensMailAndClosesItself) {
  Shell shell;
  shell.showMain("/portal");
  auto child = shell.openChild();
  auto& childWindow = shell.windowOf(child);
  // Passing false marks this as the page's own navigation, not a click. The child has shown
  // nothing yet, so once the address is handed over an empty window would remain.
  auto answer = child->proposeNavigation(mainFrameAction("mailto:care@quellmoor.example", false));
  EXPECT_EQ(**answer, NavigationPolicy::cancel);
  EXPECT_EQ(shell.sim.opener.opened.size(), 1u);
  EXPECT_FALSE(childWindow.closed) << "closes after the callback, not inside it";
  shell.sim.run();
  EXPECT_TRUE(childWindow.closed);
  EXPECT_EQ(shell.app->childWindowCount(), 0u);
  // Closing also stops the page and lets go of its delegate, so the discarded view can no longer
  // call back.
  EXPECT_EQ(child->stopCount, 1);
  EXPECT_TRUE(child->navigationDelegate.expired());
}

TEST(ChildWindows, AQueuedCloseDoesNothingOnceTheDelegateIsGone) {
  Shell shell;
  auto child = shell.openChild();
  auto& childWindow = shell.windowOf(child);
  child->proposeNavigation(mainFrameAction("mailto:care@quellmoor.example", false));
  // The close is already queued at this point. It must notice that the delegate is gone and leave
  // the window as it is.
  shell.app.reset();
  shell.sim.run();
  EXPECT_FALSE(childWindow.closed);
}

TEST(ChildWindows, AClickedLinkNeverClosesTheChild) {
  Shell shell;
  auto child = shell.openChild();
  child->proposeNavigation(mainFrameAction("https://example.org/", true));
  // Without running the queue, a close that was wrongly scheduled would go unnoticed.
  shell.sim.run();
  EXPECT_EQ(shell.app->childWindowCount(), 1u);
}

TEST(ChildWindows, NewWindowsFollowTheOpenerAndTheLock) {
  Shell shell;
  shell.showMain("/portal");
  NavigationAction web;
  web.url = url("https://example.org/");
  web.sourceFrame = frame(true);
  EXPECT_FALSE(shell.main().requestNewWindow(web));
  EXPECT_EQ(shell.sim.opener.opened.size(), 1u) << "a _blank link to the web opens the browser";

  NavigationAction fromElsewhere;
  fromElsewhere.url = url("https://example.org/");
  // No click is set here, so the foreign origin alone decides: the address is neither opened nor
  // handed over, and the count stays at 1 from the previous request.
  fromElsewhere.sourceFrame = frame(true, otherOrigin());
  EXPECT_FALSE(shell.main().requestNewWindow(fromElsewhere));
  EXPECT_EQ(shell.sim.opener.opened.size(), 1u) << "not clicked, from another origin: nothing";

  shell.lock();
  NavigationAction blank;
  blank.sourceFrame = frame(true);
  // An action with no address like this one yields a child window in the size tests below; the
  // lock is what refuses it here.
  EXPECT_FALSE(shell.main().requestNewWindow(blank));
  EXPECT_EQ(shell.app->childWindowCount(), 0u);
}

TEST(ChildWindows, AClickedBlankLinkToTheWebFromAnotherOriginOpensTheBrowserOnly) {
  Shell shell;
  shell.showMain("/portal");
  auto child = shell.openChild();
  NavigationAction clicked;
  clicked.url = url("https://example.org/");
  clicked.sourceFrame = frame(true, otherOrigin());
  // The click is what separates this from the refused foreign request in the previous test: it
  // earns a hand-off to the browser, though still no window.
  clicked.navigationType = NavigationType::linkActivated;
  EXPECT_FALSE(child->requestNewWindow(clicked));
  EXPECT_EQ(shell.sim.opener.opened.size(), 1u);
  EXPECT_EQ(shell.app->childWindowCount(), 1u) << "no second window";
}

// Two windows both called "Quellmoor" cannot be told apart: a child takes
// its page's title, and the app's name again while locked.
TEST(ChildWindows, AChildIsTitledByItsPageAndByTheAppWhileLocked) {
  Shell shell;
  shell.showMain("/portal");
  auto child = shell.openChild();
  auto& window = shell.windowOf(child);
  EXPECT_EQ(window.windowSpec.title, "Quellmoor") << "nothing loaded yet";
  child->finishLoad(url(std::string(siteAddress) + "/portal/visit-summary"), "Visit summary");
  EXPECT_EQ(window.windowSpec.title, "Visit summary");
  child->changeTitle("Visit summary \xE2\x80\x94 page 2");
  EXPECT_EQ(window.windowSpec.title, "Visit summary \xE2\x80\x94 page 2") << "a script's new title";
  EXPECT_EQ(shell.mainWindow().windowSpec.title, "Quellmoor") << "the main window keeps the app's name";

  shell.lock();
  EXPECT_EQ(window.windowSpec.title, "Quellmoor") << "nothing of the page outside the cover";
  child->changeTitle("Messages (3)");
  EXPECT_EQ(window.windowSpec.title, "Quellmoor") << "not even a title set while locked";
  shell.unlock();
  EXPECT_EQ(window.windowSpec.title, "Messages (3)");
}

TEST(ChildWindows, AChildPageIsSetUpLikeTheMainPage) {
  Shell shell;
  auto bigger = shell.app->currentSettings();
  bigger.textSizePercent = 125;
  // The settings are applied before the child exists, so the child has to pick up the current zoom
  // when it is made: 125 percent becomes 1.25.
  shell.app->applySettings(bigger);
  auto child = shell.openChild();
  auto& window = shell.windowOf(child);
  EXPECT_EQ(window.windowSpec.title, "Quellmoor");
  EXPECT_TRUE(window.centered);
  EXPECT_FALSE(window.delegate.expired());
  EXPECT_FALSE(child->navigationDelegate.expired());
  EXPECT_FALSE(child->uiDelegate.expired());
  EXPECT_TRUE(child->backForwardGestures);
  EXPECT_DOUBLE_EQ(child->pageZoom(), 1.25);
  EXPECT_EQ(child->configuration, shell.sim.engine.configurations.back()) << "made from the engine's configuration";
}

TEST(ChildWindows, AChildTakesItsSizeFromTheRequestCappedByTheScreen) {
  Shell shell;
  NavigationAction action;
  action.sourceFrame = frame(true);
  shell.mainWindow().screen = Size{1280, 700};
  // The width of 300 is raised to the minimum of 420, and the height of 5000 is cut to the 700 of
  // the opener's screen. The two sides are handled independently.
  auto page = std::static_pointer_cast<sim::SimWebView>(shell.main().requestNewWindow(action, {300, 5000}));
  auto& window = shell.windowOf(page);
  EXPECT_EQ(window.windowSpec.contentSize.width, 420);
  EXPECT_EQ(window.windowSpec.contentSize.height, 700);
  EXPECT_EQ(page->customUserAgent(), shell.main().customUserAgent());
  EXPECT_TRUE(window.isKey());
}

struct LateFeaturesCase {
  const char* reason;
  WindowFeatures features;
  std::optional<Size> openerScreen;  // none: the opener's window is on no screen
  Size expected;
};

// Engines that know the features only once the new view exists report them
// before the window shows; the size is the same rule's, on the opener's screen.
TEST(ChildWindows, FeaturesArrivingAfterTheWindowIsMadeSizeItByTheSameRule) {
  // NaN fails every ordered comparison, so a size check written as a plain minimum and maximum
  // could let it through.
  const double notANumber = std::numeric_limits<double>::quiet_NaN();
  // A side that is missing, zero, negative or NaN takes its default, 1000 or 800. The result is
  // then kept between the minimum of 420 x 360 and the screen. For example, 419 x 359 grows to 420
  // x 360, and 1441 x 901 is cut to 1440 x 900.
  const std::vector<LateFeaturesCase> cases{
      {"asked for", {500, 400}, Size{1440, 900}, {500, 400}},
      {"nothing asked: the default", {}, Size{1440, 900}, {1000, 800}},
      {"zero is not a request", {0, 0}, Size{1440, 900}, {1000, 800}},
      {"negative and NaN are not requests", {-5, notANumber}, Size{1440, 900}, {1000, 800}},
      {"below the minimum grows to it", {419, 359}, Size{1440, 900}, {420, 360}},
      {"exactly the screen", {1440, 900}, Size{1440, 900}, {1440, 900}},
      {"one past the screen is capped", {1441, 901}, Size{1440, 900}, {1440, 900}},
      {"the opener's screen caps, not the main one", {300, 5000}, Size{1280, 700}, {420, 700}},
      {"no opener screen: the main screen caps", {3000, 3000}, std::nullopt, {1024, 768}},
  };
  for (const auto& row : cases) {
    Shell shell;
    // The main screen is made smaller than the usual opener screen, so capping by the wrong one
    // would show: the 1440 x 900 row would come out as 1024 x 768.
    shell.sim.windows.mainScreen = Size{1024, 768};
    shell.mainWindow().screen = row.openerScreen;
    NavigationAction action;
    action.sourceFrame = frame(true);
    auto page =
        std::static_pointer_cast<sim::SimWebView>(shell.main().requestNewWindowWithLateFeatures(action, row.features));
    ASSERT_TRUE(page) << row.reason;
    auto& window = shell.windowOf(page);
    // The window is made before its features are known, so the size must arrive as exactly one
    // later change.
    EXPECT_EQ(window.contentSizeChanges, 1) << row.reason;
    EXPECT_EQ(window.windowSpec.contentSize.width, row.expected.width) << row.reason;
    EXPECT_EQ(window.windowSpec.contentSize.height, row.expected.height) << row.reason;
  }
}

TEST(ChildWindows, LateFeaturesForAPageThatIsNoChildChangeNothing) {
  Shell shell;
  const Size before = shell.mainWindow().windowSpec.contentSize;
  // The delegate is called directly with the main page in the place of the new one, because a page
  // that is not in the child list must be ignored.
  shell.app->webViewDidReceiveWindowFeatures(shell.mainPtr(), shell.mainPtr(), {500, 400});
  EXPECT_EQ(shell.mainWindow().contentSizeChanges, 0) << "the main window keeps its size";
  EXPECT_EQ(shell.mainWindow().windowSpec.contentSize.width, before.width);

  auto child = shell.openChild();
  child->closeByScript();
  ASSERT_EQ(shell.app->childWindowCount(), 0u);
  // The test still holds the closed child's page, so a late report can name a view the delegate
  // has already dropped.
  shell.app->webViewDidReceiveWindowFeatures(shell.mainPtr(), child, {500, 400});
  for (const auto& window : shell.sim.windows.windows) {
    EXPECT_EQ(window->contentSizeChanges, 0) << "a closed child is not resized";
  }
}

TEST(ChildWindows, AScriptClosingItsWindowAndClosingTheMainWindow) {
  Shell shell;
  auto child = shell.openChild();
  child->closeByScript();
  EXPECT_EQ(shell.app->childWindowCount(), 0u);
  EXPECT_FALSE(shell.sim.app.terminated) << "the last child leaves the main window";

  // Closing a child never reaches this setting; it applies to the main window, where quit replaces
  // the default of hiding.
  auto quit = shell.app->currentSettings();
  quit.closeWindow = MainWindowClose::quit;
  shell.app->applySettings(quit);
  shell.mainWindow().userCloses();
  EXPECT_TRUE(shell.sim.app.terminated);
}

TEST(ChildWindows, ClosingTheMainWindowHidesTheAppByDefault) {
  Shell shell;
  shell.mainWindow().userCloses();
  // The window survives the user's close and the app is merely hidden, so unhiding can bring the
  // same page back.
  EXPECT_FALSE(shell.mainWindow().closed);
  EXPECT_TRUE(shell.sim.app.hidden);
  EXPECT_FALSE(shell.sim.app.terminated);
}

struct SubframeCase {
  const char* reason;
  std::string address;
  bool clicked;
  NavigationPolicy policy;
  bool handedToSystem;
};

TEST(SubframePolicy, FramesMayShowDocumentsButOnlyAClickHandsOff) {
  // In a frame, another site's page is shown in place, where the main window would hand it to the
  // browser. The about addresses match in any letter case and with a fragment, but about:config is
  // refused even when clicked. A mail address is always cancelled in these rows, and the click
  // decides whether the system gets it.
  const std::vector<SubframeCase> cases{
      {"srcdoc", "about:srcdoc", false, NavigationPolicy::allow, false},
      {"blank with fragment", "ABOUT:BLANK#top", false, NavigationPolicy::allow, false},
      {"data document", "data:text/html,hi", false, NavigationPolicy::allow, false},
      {"another site", "https://example.org/embed", false, NavigationPolicy::allow, false},
      {"mail without a click", "mailto:care@quellmoor.example", false, NavigationPolicy::cancel, false},
      {"mail with a click", "mailto:care@quellmoor.example", true, NavigationPolicy::cancel, true},
      {"other about document", "about:config", true, NavigationPolicy::cancel, false},
  };
  for (const auto& row : cases) {
    Shell shell;
    shell.showMain("/portal");
    auto action = mainFrameAction(row.address, row.clicked);
    action.targetFrame = frame(false);
    EXPECT_EQ(**shell.main().proposeNavigation(action), row.policy) << row.reason;
    EXPECT_EQ(shell.sim.opener.opened.size(), row.handedToSystem ? 1u : 0u) << row.reason;
  }
}

TEST(ResponsePolicy, WhatCannotBeShownDownloadsOnlyFromThePractice) {
  Shell shell;
  // The last flag is false for content the view cannot show. The practice's file then downloads
  // and the web file is cancelled, while a web page with the flag true is allowed.
  NavigationResponse practiceFile{site("/portal/files/2"), true, false};
  EXPECT_EQ(**shell.main().proposeResponse(practiceFile), NavigationPolicy::download);
  NavigationResponse webFile{url("https://example.org/x.bin"), true, false};
  EXPECT_EQ(**shell.main().proposeResponse(webFile), NavigationPolicy::cancel);
  NavigationResponse page{url("https://example.org/"), true, true};
  EXPECT_EQ(**shell.main().proposeResponse(page), NavigationPolicy::allow);
}

struct FailureCase {
  const char* reason;
  LoadError error;
  bool provisional;
  bool showsOffline;
  std::string logLine;
};

TEST(LoadFailures, TheOfflinePageShowsOnRealFailuresOnly) {
  // Domain and code are judged together. NSURLErrorDomain -999 and WebKitErrorDomain 102 mean that
  // the load was stopped, so the page stays, but -999 in the WebKit domain counts as a failure.
  // The provisional flag changes the wording of the log line, not the outcome.
  const std::vector<FailureCase> cases{
      {"DNS failure",
       {"NSURLErrorDomain", -1003},
       true,
       true,
       "[qlm] provisional navigation failed, showing offline page"},
      {"connection lost mid-load",
       {"NSURLErrorDomain", -1005},
       false,
       true,
       "[qlm] navigation failed, showing offline page"},
      {"cancelled",
       {"NSURLErrorDomain", -999},
       true,
       false,
       "[qlm] provisional navigation stopped (NSURLErrorDomain -999), staying on the page"},
      {"became a download",
       {"WebKitErrorDomain", 102},
       false,
       false,
       "[qlm] navigation stopped (WebKitErrorDomain 102), staying on the page"},
      {"-999 in another domain is a failure",
       {"WebKitErrorDomain", -999},
       true,
       true,
       "[qlm] provisional navigation failed, showing offline page"},
  };
  for (const auto& row : cases) {
    Shell shell;
    shell.main().failLoad(row.error, row.provisional);
    // The launch has already made one load, so a second one is the offline page.
    EXPECT_EQ(shell.main().loads.size(), row.showsOffline ? 2u : 1u) << row.reason;
    if (row.showsOffline) {
      const auto& load = shell.main().loads.back();
      EXPECT_TRUE(load.isFile) << row.reason;
      EXPECT_EQ(load.url.standardizedPath(), std::optional<std::string>(offlinePath)) << row.reason;
      // Read access covers the offline file itself and not the folder around it.
      EXPECT_EQ(load.readAccess, std::optional<Url>(load.url)) << row.reason;
    }
    EXPECT_TRUE(shell.sim.log.contains(row.logLine)) << row.reason;
  }
}

TEST(LoadFailures, ADnsFailureAtLaunchFadesIntoTheOfflinePageWithinTheDeadline) {
  Shell shell;
  shell.sim.queue.advance(1);
  shell.main().failLoad({"NSURLErrorDomain", -1003}, true);
  ASSERT_TRUE(shell.main().loads.back().isFile);
  // The view stays transparent after the failure and becomes visible when the offline page has
  // finished, so no half-loaded state shows.
  EXPECT_EQ(shell.main().alpha(), 0.0) << "still the calm background";
  shell.main().finishLoad(shell.main().loads.back().url);
  EXPECT_EQ(shell.main().alpha(), 1.0);
  // A file address has no host, so the log shows a question mark.
  EXPECT_EQ(shell.sim.log.lines.back(), "[qlm] loaded ?");
}

TEST(LoadFailures, WithoutTheOfflineResourceAFailureIsLoggedAndTheViewKeepsWhatItShows) {
  LaunchOptions options;
  options.offlineResource = false;
  Shell shell(options);
  shell.showMain("/portal/messages");
  shell.main().failLoad({"NSURLErrorDomain", -1009}, true);
  // With no offline file there is nothing to load in its place, so the load count and the address
  // stay as they were.
  EXPECT_EQ(shell.main().loads.size(), 1u) << "only the first load";
  EXPECT_EQ(shell.sim.log.lines.back(), "[qlm] provisional navigation failed, showing offline page");
  EXPECT_EQ(shell.main().url(), std::optional<Url>(site("/portal/messages")));
}

TEST(LoadFailures, AFailureInAChildReplacesOnlyTheChildsPage) {
  Shell shell;
  auto child = shell.openChild();
  child->failLoad({"NSURLErrorDomain", -1009}, true);
  // The child made no load of its own when it opened, so this one is its offline page. The main
  // view's single load is the one from launch.
  EXPECT_EQ(child->loads.size(), 1u);
  EXPECT_EQ(shell.main().loads.size(), 1u);
}

TEST(LoadFailures, FromTheOfflinePageAPracticePageThatIsNotTheAppsLoadsHome) {
  Shell shell;
  // The path takes a detour through the parent folder, so the offline page is recognised only if
  // paths are standardized before they are compared.
  auto offline = *Url::fileUrl(std::string("/opt/quellmoor/resources/../resources/offline.html"));
  shell.main().finishLoad(offline);
  // From a portal page this address would go to the browser. From the offline page it is a retry,
  // so the navigation is cancelled and the portal's start page is loaded instead.
  auto toAbout = shell.main().proposeNavigation(mainFrameAction(std::string(siteAddress) + "/about"));
  EXPECT_EQ(**toAbout, NavigationPolicy::cancel);
  EXPECT_EQ(shell.main().loads.back().url.absoluteString(), std::string(siteAddress) + "/portal");
  EXPECT_TRUE(shell.sim.opener.opened.empty());
  auto toApp = shell.main().proposeNavigation(mainFrameAction(std::string(siteAddress) + "/signin"));
  EXPECT_EQ(**toApp, NavigationPolicy::allow);
  auto toOffline = shell.main().proposeNavigation(mainFrameAction(offline.absoluteString()));
  EXPECT_EQ(**toOffline, NavigationPolicy::allow);
}

TEST(LoadFailures, AFinishedLoadLogsTheHostAndMarksChildren) {
  Shell shell;
  shell.showMain("/portal");
  auto child = shell.openChild();
  // about:blank has no host either, so the child logs a question mark. Comparing the whole list
  // also proves that opening the child logged nothing.
  child->finishLoad(url("about:blank"));
  // The page's title is page content and stays out of the log.
  EXPECT_EQ(shell.sim.log.lines,
            (std::vector<std::string>{"[qlm] loaded portal.quellmoor.localhost", "[qlm] loaded ? (child window)"}));
}

}  // namespace
}  // namespace qlm::testing
