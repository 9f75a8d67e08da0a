#include "portal/app/tests/pane_fixture.hpp"
#include "portal/bridge/page_zoom.hpp"

namespace qlm::testing {
namespace {

PlistDictionary okReply() { return {{"ok", PlistValue(true)}}; }

// Reads the status reply as a dictionary. A reply that has not come yet, or one that is an error,
// throws here and fails the calling test.
PlistDictionary statusOf(Console& console) {
  auto result = console.post(R"({"v":1,"op":"status"})");
  return std::get<PlistDictionary>(result.reply->value());
}

TEST(DoxyPane, TheSameRoomTwiceLoadsOnceAndMoves) {
  Console console;
  auto first = console.show(10, 20, 300, 200);
  ASSERT_TRUE(*first.reply);
  EXPECT_EQ(std::get<PlistDictionary>(**first.reply), okReply());
  console.show(50, 60, 300, 200);
  auto pane = console.pane();
  ASSERT_TRUE(pane);
  // The second show names the same room, so it must not load again: a reload would drop the call.
  ASSERT_EQ(pane->loads.size(), 1u);
  EXPECT_EQ(pane->loads[0].url, url(roomAddress));
  EXPECT_EQ(pane->loads[0].timeoutSeconds, 60);
  EXPECT_TRUE(pane->configuration->isPersistent()) << "the video service's sign-in outlives the run";
  EXPECT_EQ(console.overlay()->below, &console.shell.main()) << "laid over the console";
  // Boxes count from the top of the page, frames from the bottom of the 820-point-high content.
  // The second box gives 820 - 60 - 200 = 560 for its bottom edge.
  EXPECT_EQ(console.overlay()->frames, (std::vector<Rect>{defaultFrame, Rect{50, 560, 300, 200}}));
  EXPECT_FALSE(pane->isHidden());
}

TEST(DoxyPane, ABoxOutsideTheConsoleGivesALoadingPaneThatStaysHidden) {
  struct Row {
    DoxyPaneRect box;
    const char* why;
  };
  // The window's content is 1180 by 820. The first box ends at -500 + 200 = -300, above the top
  // edge; the second starts exactly where the content ends; the third has 820 - 819.5 = 0.5 points
  // inside, under the one point needed to be shown.
  const Row rows[] = {
      {{10, -500, 300, 200}, "entirely above the visible console"},
      {{1180, 20, 300, 200}, "right of the window's content"},
      {{10, 819.5, 300, 200}, "less than a point inside the bottom edge"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show(row.box.x, row.box.y, row.box.width, row.box.height);
    auto pane = console.pane();
    ASSERT_TRUE(pane) << row.why;
    EXPECT_EQ(pane->loads.size(), 1u) << row.why;
    EXPECT_TRUE(pane->isHidden()) << row.why;
    EXPECT_TRUE(console.overlay()->frames.empty()) << row.why;
    EXPECT_EQ(statusOf(console), (PlistDictionary{{"alive", PlistValue(true)}})) << row.why;
  }
}

TEST(DoxyPane, HideThenShowComesBackWithoutReloading) {
  Console console;
  console.show();
  console.post(R"({"v":1,"op":"hide"})");
  ASSERT_TRUE(console.pane()->isHidden());
  EXPECT_EQ(console.pane()->stopCount, 0) << "the call goes on while hidden";
  console.show();
  EXPECT_EQ(console.pane()->loads.size(), 1u);
  EXPECT_TRUE(console.showsAt(defaultFrame));
}

TEST(DoxyPane, CloseEndsTheCallAndStatusSaysSo) {
  Console console;
  EXPECT_EQ(statusOf(console), (PlistDictionary{{"alive", PlistValue(false)}}));
  console.show();
  // The pane, and the overlay below, are held here because the console no longer gives out a pane
  // once it is closed, and both are inspected after that.
  auto pane = console.pane();
  pane->pageSetsCapture(CaptureState::active, CaptureState::muted);
  auto overlay = console.overlay();
  console.post(R"({"v":1,"op":"close"})");
  EXPECT_FALSE(console.pane());
  EXPECT_TRUE(overlay->removed);
  EXPECT_EQ(pane->cameraSets.back(), CaptureState::none);
  EXPECT_EQ(pane->microphoneSets.back(), CaptureState::none);
  EXPECT_EQ(statusOf(console), (PlistDictionary{{"alive", PlistValue(false)}}));
  console.show();
  // One load in total on this pane, since it is a new object; a reused one would show two.
  EXPECT_EQ(console.pane()->loads.size(), 1u) << "a new pane loads the room afresh";
}

TEST(DoxyPane, TheConsoleNavigatingHidesThePaneAndLeavingItsPagesClosesIt) {
  struct Row {
    std::string address;
    bool survives;
    const char* why;
  };
  // The site and the path both have to match, and the path on a segment boundary: /admin/visits
  // lies below /admin, while /administrator merely shares its first letters.
  const Row rows[] = {
      {std::string(siteAddress) + "/admin?tab=crisis", true, "another tab of the console"},
      {std::string(siteAddress) + "/admin/visits", true, "a page below the console"},
      {std::string(siteAddress) + "/signin", false, "signed out"},
      {std::string(siteAddress) + "/administrator", false, "a path that only starts with the console's letters"},
      {"https://other.example/admin", false, "the console's path on another site"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show();
    auto pane = console.pane();
    pane->pageSetsCapture(CaptureState::active, CaptureState::active);
    // With the page capturing, a locked screen puts the pane's capture hold in place. The test
    // needs it there to see that closing the pane releases it.
    console.shell.sim.signal(AwaySignal::screenLocked);
    ASSERT_FALSE(console.shell.app->paneCaptureHold().isEmpty()) << row.why;

    console.shell.main().startProvisionalNavigation();
    // Where the load leads is not settled until it finishes, so the pane is hidden first and kept
    // or closed afterwards.
    EXPECT_TRUE(pane->isHidden()) << row.why << ": hidden as soon as the console starts loading";
    EXPECT_TRUE(console.pane()) << row.why;
    console.shell.main().finishLoad(url(row.address));
    EXPECT_EQ(console.pane() != nullptr, row.survives) << row.why;
    if (!row.survives) {
      EXPECT_EQ(pane->cameraSets.back(), CaptureState::none) << row.why;
      EXPECT_EQ(pane->microphoneSets.back(), CaptureState::none) << row.why;
      EXPECT_TRUE(console.shell.app->paneCaptureHold().isEmpty()) << row.why;
    }
  }
}

TEST(DoxyPane, OnlyTheConsoleOfTheAdminAppReachesTheHost) {
  struct Row {
    const AppFlavor* flavor;
    std::string body;
    bool mainFrame;
    SecurityOrigin from;
    const char* why;
  };
  const std::string show = showMessage(roomAddress, 10, 20, 300, 200);
  // Each row breaks one condition: flavor, frame, origin, room address, number range or exact
  // keys. The fourth address begins with the room domain but its host ends in another one, and
  // 1e400 is past the largest double, about 1.8e308.
  const Row rows[] = {
      {&AppFlavor::client(), show, true, practiceOrigin(), "the client app has no pane"},
      {&AppFlavor::admin(), show, false, practiceOrigin(), "an iframe of the console"},
      {&AppFlavor::admin(), show, true, otherOrigin(), "another site's page"},
      {&AppFlavor::admin(), showMessage("https://doxy.example.evil.example/r", 10, 20, 300, 200), true,
       practiceOrigin(), "not a room of the Doxy domain"},
      {&AppFlavor::admin(),
       R"({"v":1,"op":"show","url":"https://room.doxy.example/r","x":1e400,"y":0,"width":5,"height":5})", true,
       practiceOrigin(), "a number too large to be finite"},
      {&AppFlavor::admin(), showMessage(roomAddress, 100001, 20, 300, 200), true, practiceOrigin(),
       "a coordinate beyond the largest"},
      {&AppFlavor::admin(), R"({"v":1,"op":"hide","url":"x"})", true, practiceOrigin(), "an extra key"},
  };
  for (const Row& row : rows) {
    Console console(*row.flavor);
    auto result =
        console.shell.main().postMessage("qlmDoxyPane", ScriptBody::ofText(row.body), row.mainFrame, row.from);
    // Where the channel was not registered, as in the client app, the message is not delivered and
    // there is no reply to check. A delivered one must be answered at once with the error.
    if (result.delivered) {
      ASSERT_TRUE(*result.reply) << row.why;
      const auto* error = std::get_if<ScriptError>(&**result.reply);
      ASSERT_TRUE(error) << row.why;
      EXPECT_EQ(error->message, "refused") << row.why;
    }
    EXPECT_FALSE(console.pane()) << row.why;
  }
}

TEST(DoxyPane, AZoomChangePlacesThePaneAgainAtTheScaledBox) {
  Console console;
  console.show();
  console.shell.app->zoomIn();
  const double zoom = console.shell.main().pageZoom();
  ASSERT_NE(zoom, 1.0);
  // The console's box is in page units, so the zoom scales its position and its size. Its lower
  // edge is 20 + 200 = 220 below the top; at a zoom of 1.1 the frame is x 11, y 820 - 242 = 578,
  // 330 by 220. The console posts nothing new in between, so the app has to remember the box.
  const Rect scaled{10 * zoom, 820 - 220 * zoom, 300 * zoom, 200 * zoom};
  EXPECT_TRUE(console.showsAt(scaled));
  console.shell.app->zoomActualSize();
  EXPECT_TRUE(console.showsAt(defaultFrame));
}

TEST(DoxyPane, ASignInWindowTakesItsKeptSizeCentredOnTheMainWindow) {
  struct Row {
    WindowFeatures features;
    bool late;
    Size expected;
    const char* why;
  };
  // Widths are held between 360 and 900, with 500 when none is asked; heights have a floor of 420
  // and default to 640. So 200 becomes 360, 1200 becomes 900 and 300 becomes 420.
  const Row rows[] = {
      {{200.0, std::nullopt}, false, {360, 640}, "too narrow, no height"},
      {{}, false, {500, 640}, "nothing asked"},
      {{1200.0, 300.0}, false, {900, 420}, "too wide and too short"},
      {{200.0, std::nullopt}, true, {360, 640}, "an engine that tells the size after the window exists"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show();
    NavigationAction action;
    action.sourceFrame = FrameInfo{true, roomOrigin()};
    auto popup = row.late ? console.pane()->requestNewWindowWithLateFeatures(action, row.features)
                          : console.pane()->requestNewWindow(action, row.features);
    ASSERT_TRUE(popup) << row.why;
    auto& window = console.lastWindow();
    EXPECT_EQ(window.page, popup) << row.why;
    EXPECT_EQ(window.windowSpec.title, "Doxy sign-in") << row.why;
    EXPECT_EQ(window.windowSpec.contentSize.width, row.expected.width) << row.why;
    EXPECT_EQ(window.windowSpec.contentSize.height, row.expected.height) << row.why;
    EXPECT_FALSE(window.windowSpec.showsMenuBar) << row.why << ": the whole size is the page's";
    EXPECT_EQ(window.centredOn, &console.shell.mainWindow()) << row.why;
    EXPECT_TRUE(window.isKey()) << row.why;
  }
}

TEST(DoxyPane, ASignInThatWentAwayAndCameBackHandsThePaneBackAfterAPause) {
  struct Row {
    bool wentAway;
    bool movesOnWithinThePause;
    bool handedBack;
    const char* why;
  };
  // A hand-back needs two things: the pop-up has been on a page outside Doxy, and it then rests on
  // a room for 1.5 seconds.
  const Row rows[] = {
      {true, false, true, "to the provider and back to a room"},
      {true, true, false, "a further navigation within 1.5 s cancels the step"},
      {false, false, false, "a pop-up that never left Doxy has not signed in"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show();
    auto popup = console.openSignIn();
    ASSERT_TRUE(popup) << row.why;
    auto& window = console.lastWindow();
    if (row.wentAway) {
      EXPECT_EQ(*popup->proposeNavigation(mainFrameNavigation(signInAddress)),
                std::optional<NavigationPolicy>(NavigationPolicy::allow))
          << row.why;
      popup->finishLoad(url(signInAddress));
    }
    popup->proposeNavigation(mainFrameNavigation(roomAddress));
    popup->finishLoad(url(roomAddress));
    // 1.4 seconds is short of the pause and 1.4 + 0.2 = 1.6 is past it. The extra navigation of
    // the second row falls between the two steps, so the window must still be open at 1.6.
    console.shell.sim.queue.advance(1.4);
    EXPECT_FALSE(window.closed) << row.why << ": not before 1.5 s";
    if (row.movesOnWithinThePause) popup->proposeNavigation(mainFrameNavigation("https://room.doxy.example/next"));
    console.shell.sim.queue.advance(0.2);
    EXPECT_EQ(window.closed, row.handedBack) << row.why;
    EXPECT_EQ(console.pane()->loads.size(), row.handedBack ? 2u : 1u) << row.why;
    if (row.handedBack) {
      EXPECT_EQ(console.pane()->loads.back().url, url(roomAddress)) << row.why;
      EXPECT_TRUE(console.showsAt(defaultFrame)) << row.why;
    }
  }
}

TEST(DoxyPane, ASignInWindowThatOpensARoomHandsItToThePane) {
  Console console;
  console.show();
  auto popup = console.openSignIn();
  auto& window = console.lastWindow();
  NavigationAction action;
  action.url = url("https://room.doxy.example/visit/42?signed=1");
  action.sourceFrame = FrameInfo{true, {"https", "accounts.example", 0}};
  // No window is made for a room: the address goes to the pane instead, with its query kept, and
  // the sign-in window closes.
  EXPECT_FALSE(popup->requestNewWindow(action));
  console.shell.sim.run();
  EXPECT_TRUE(window.closed);
  EXPECT_EQ(console.pane()->loads.back().url, *action.url);
}

TEST(DoxyPane, NavigationsTheRulesSendAwayGoToTheBrowserOnlyWhileUnlocked) {
  struct Row {
    bool inSignIn;
    std::string address;
    bool locked;
    NavigationPolicy policy;
    bool opened;
    const char* why;
  };
  // The pane and the sign-in window follow different rules: the pane keeps to rooms, while a
  // sign-in may pass through other https sites but not the practice's own.
  const Row rows[] = {
      {false, roomAddress, false, NavigationPolicy::allow, false, "a room stays in the pane"},
      {false, "https://elsewhere.example/", false, NavigationPolicy::cancel, true, "another site goes to the browser"},
      {false, "https://elsewhere.example/", true, NavigationPolicy::cancel, false, "nothing leaves while locked"},
      {false, "mailto:x@example.org", false, NavigationPolicy::cancel, false, "other schemes go nowhere"},
      {true, "https://idp.example/login", false, NavigationPolicy::allow, false, "sign-in passes any https site"},
      {true, std::string(siteAddress) + "/admin", false, NavigationPolicy::cancel, true,
       "the practice's own pages go to the browser"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show();
    std::shared_ptr<sim::SimWebView> view = row.inSignIn ? console.openSignIn() : console.pane();
    if (row.locked) console.shell.lock();
    EXPECT_EQ(*view->proposeNavigation(mainFrameNavigation(row.address)), std::optional<NavigationPolicy>(row.policy))
        << row.why;
    EXPECT_EQ(console.shell.sim.opener.opened.size(), row.opened ? 1u : 0u) << row.why;
    if (row.inSignIn) {
      console.shell.sim.run();
      // In the sign-in rows, an address sent to the browser is the pop-up's first, which would
      // leave an empty window behind; the row whose address may load keeps its window.
      EXPECT_EQ(console.lastWindow().closed, row.opened) << row.why << ": an empty pop-up sent away closes";
    }
  }
}

TEST(DoxyPane, LockingDuringASignInClosesThePopUpsAndKeepsNewOnesFromOpening) {
  Console console;
  console.show();
  auto popup = console.openSignIn();
  auto& window = console.lastWindow();
  console.shell.lock();
  EXPECT_TRUE(window.closed);
  EXPECT_TRUE(console.pane()->isHidden());
  const auto windowsBefore = console.shell.sim.windows.windows.size();
  EXPECT_FALSE(console.openSignIn());
  EXPECT_EQ(console.shell.sim.windows.windows.size(), windowsBefore) << "no window while locked";
  EXPECT_EQ(
      *console.pane()->requestMediaCapture(roomOrigin(), FrameInfo{true, roomOrigin()}, MediaCaptureRequest::camera),
      std::optional<MediaCaptureDecision>(MediaCaptureDecision::deny));
  console.shell.unlock();
  EXPECT_TRUE(console.showsAt(defaultFrame)) << "back at its place";
  EXPECT_EQ(console.pane()->loads.size(), 1u) << "the call was never interrupted";
}

TEST(DoxyPane, CameraAndMicrophoneOnlyForARoomInsideARoom) {
  struct Row {
    SecurityOrigin topLevel;
    SecurityOrigin frame;
    MediaCaptureRequest type;
    MediaCaptureDecision expected;
    const char* why;
  };
  // Both the top-level page and the asking frame must be rooms: the second row fails on the frame,
  // the third on the page around it, and the last on the kind of capture.
  const Row rows[] = {
      {roomOrigin(), roomOrigin(), MediaCaptureRequest::cameraAndMicrophone, MediaCaptureDecision::grant, "the room"},
      {roomOrigin(), otherOrigin(), MediaCaptureRequest::camera, MediaCaptureDecision::deny, "a frame of another site"},
      {{"https", "accounts.example", 0},
       roomOrigin(),
       MediaCaptureRequest::microphone,
       MediaCaptureDecision::deny,
       "a room inside the sign-in page"},
      {roomOrigin(), roomOrigin(), MediaCaptureRequest::other, MediaCaptureDecision::deny, "screen sharing"},
  };
  for (const Row& row : rows) {
    Console console;
    console.show();
    EXPECT_EQ(*console.pane()->requestMediaCapture(row.topLevel, FrameInfo{false, row.frame}, row.type),
              std::optional<MediaCaptureDecision>(row.expected))
        << row.why;
  }
}

TEST(DoxyPane, PageAlertsAreSheetsTitledDoxyOnlyWhenOneCanShow) {
  Console console;
  console.show();
  auto alert = console.pane()->runAlert("Camera blocked", FrameInfo{true, roomOrigin()});
  auto sheet = console.shell.mainWindow().sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alert.messageText, "Doxy");
  EXPECT_EQ(sheet->alert.informativeText, "Camera blocked");
  EXPECT_EQ(sheet->alert.buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(*alert);

  // An alert is completed as dismissed and a confirm as Cancel; the page waits for its dialog, so
  // leaving either open would stall it.
  auto second = console.pane()->runAlert("again", FrameInfo{true, roomOrigin()});
  EXPECT_EQ(*second, std::optional<bool>(true)) << "a sheet is up: completed at once";
  auto confirm = console.pane()->runConfirm("Leave?", FrameInfo{true, roomOrigin()});
  EXPECT_EQ(*confirm, std::optional<bool>(false)) << "no sheet can show: answered no";
  EXPECT_EQ(console.shell.mainWindow().sheets.size(), 1u);
  sheet->pressButton(0);
  EXPECT_EQ(*alert, std::optional<bool>(true));

  struct Row {
    std::size_t button;
    bool answer;
  };
  // Buttons are numbered in the order they are listed, so 0 is OK and 1 is Cancel.
  for (const Row row : {Row{0, true}, Row{1, false}}) {
    auto asked = console.pane()->runConfirm("Leave?", FrameInfo{true, roomOrigin()});
    auto up = console.shell.mainWindow().sheet();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    up->pressButton(row.button);
    EXPECT_EQ(*asked, std::optional<bool>(row.answer)) << row.button;
  }
}

TEST(DoxyPane, AFailedLoadIsOneLogLineAndAnEndedWebProcessShowsNothingUntilTheNextShow) {
  Console console;
  console.show();
  console.pane()->failLoad(LoadError{"NSURLErrorDomain", -1003}, true);
  EXPECT_TRUE(console.shell.sim.log.contains("[qlm] doxy pane load failed (NSURLErrorDomain -1003)"));

  console.pane()->pageSetsCapture(CaptureState::active, CaptureState::active);
  console.pane()->terminateWebProcess();
  EXPECT_EQ(std::count(console.shell.sim.log.lines.begin(), console.shell.sim.log.lines.end(),
                       "[qlm] doxy pane web process ended"),
            1);
  EXPECT_TRUE(console.pane()->isHidden());
  EXPECT_FALSE(console.shell.main().isHidden()) << "the console keeps working";
  EXPECT_FALSE(console.shell.sim.app.logoutInhibitor) << "the call ended with the process";
  EXPECT_EQ(statusOf(console), (PlistDictionary{{"alive", PlistValue(false)}})) << "no room runs in the pane";
  console.show();
  EXPECT_EQ(console.pane()->loads.size(), 2u) << "the same room loads again into the new process";
  EXPECT_TRUE(console.showsAt(defaultFrame));
  EXPECT_EQ(statusOf(console), (PlistDictionary{{"alive", PlistValue(true)}})) << "the show brought the room back";
}

}  // namespace
}  // namespace qlm::testing
