// The real program end to end, under scripts/test-session with the demo
// portal: what the page sees and reports, what reaches the desktop (launcher
// badge signals, the default handler of addresses), the offline page and the
// away lock with its PAM unlock. Screenshots land in the build folder.
#include "portal/app/page_channels.hpp"
#include "portal/build_config.hpp"
#include "portal/e2e/e2e_accessibility.hpp"
#include "portal/e2e/e2e_app.hpp"
#include "portal/e2e/e2e_app_desktop.hpp"
#include "portal/e2e/e2e_desktop.hpp"
#include "portal/e2e/e2e_portal.hpp"
#include "portal/lock/lock_cover.hpp"
#include "portal/platform/linux/keys/pam_authentication.hpp"
#include "portal/platform/linux/keys/tests/fprintd_standin.hpp"
#include "portal/platform/linux/keys/tests/swtpm.hpp"
#include "portal/reminders/reminder_constants.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

namespace qlm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path outputFolder = QLM_E2E_OUTPUT_DIR;

bool isAdmin() { return buildFlavor().id == "admin"; }
std::string homePath() { return buildFlavor().homePath; }
std::string e2ePath() { return homePath() + "/e2e"; }
// The Dock place after which the page signs out, and the one chosen while locked.
std::string lastPlace() { return isAdmin() ? "schedule" : "journal"; }
std::string lockedPlace() { return isAdmin() ? "patients" : "messages"; }
std::string appUri() { return "application://" + bundleId() + ".desktop"; }
std::string prefixed(const std::string& name) { return std::string(buildFlavor().id) + "-" + name; }

std::string percentEncoded(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      constexpr const char* digits = "0123456789ABCDEF";
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The channels this build registers, as the page must find them.
std::set<std::string> registeredChannels() {
  std::set<std::string> names;
  for (const auto& channel : pageChannels(buildFlavor(), reminderHandlerName)) names.insert(channel.name);
  return names;
}

bool replies(const std::string& channel) {
  for (const auto& each : pageChannels(buildFlavor(), reminderHandlerName)) {
    if (each.name == channel) return each.replies;
  }
  return false;
}

// The share of a screenshot in the lock cover's colour.
double coverShare(const Screenshot& shot) {
  auto channel = [](double value) { return static_cast<std::uint8_t>(std::lround(value * 255.0)); };
  return shot.shareOf(channel(lockCoverBackground.red), channel(lockCoverBackground.green),
                      channel(lockCoverBackground.blue));
}

// The site's port is the one the app is built for: anything else on this
// machine listening there (a demo portal started by hand) is waited out.
bool practicePortFree() {
  return waitUntil([] { return !portInUse(practicePort); }, 30s);
}
// Another build folder's run of this suite holds the port for at most about
// a minute and a half.
constexpr auto portTurnLimit = 200s;

std::string desktopProblem() { return AppDesktop::ofSession()->problem(); }

std::string allText(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "  " + line + "\n";
  return out.empty() ? "  (nothing)\n" : out;
}

// ---------------------------------------------------------------------------
// One run of the app against the demo portal: the page probes every channel
// from the main frame, two frames and a child window, posts badge counts,
// opens outside addresses, cancels a load of its own and offers a link that
// the test clicks; then the test picks Dock places and the page signs out.
class SessionRun {
 public:
  std::vector<boost::json::object> reports;       // the practice's own server
  std::vector<boost::json::object> frameReports;  // the cross-origin frame's server
  std::vector<BadgeUpdate> badges;
  std::vector<std::string> opened;
  std::vector<std::string> handlerRendering;
  std::set<std::string> glDrivers;  // mapped in the app's process once the page got through its probes
  std::vector<std::string> log;
  std::vector<std::string> refusedPlaces;  // raw values given to --dock-place and refused
  std::string failure;
  std::optional<Screenshot> mainWindow;
  bool clicked = false;

  void run() {
    if (!turn_.held()) return fail("no turn on port 8443: another run of this suite did not end");
    if (!(frame_ = DemoPortal::start(0, {}))) return fail("the frame's demo portal did not start");
    const std::string query = "mode=session&frame=" + percentEncoded(frame_->origin()) + "&last=" + lastPlace();
    if (!practicePortFree()) return fail("port 8443 stays taken: another demo portal runs");
    if (!(portal_ = DemoPortal::start(practicePort, {"--e2e", query}))) return fail("the demo portal did not start");
    app_.emplace(outputFolder / prefixed("session"));
    if (!app_->start()) return fail("the app did not start");

    if (!waitFor("link-ready", 45s)) return fail("the page did not get through its probes");
    collect();
    glDrivers = app_->glDriversMapped();
    if (auto window = desktop_->mainWindowOf(*app_)) {
      mainWindow = desktop_->capture(*app_, *window);
      if (mainWindow) mainWindow->savePng(outputFolder / prefixed("main-window.png"));
      // The page's link covers the whole view: the user follows it (a click
      // of the user's own, which lets the page hand the address on).
      desktop_->followLink(*app_, *window, "outside");
      clicked = waitUntil(
          [&] {
            collect();
            return !ofKind(reports, "link-clicked").empty() && opened.size() >= 3;
          },
          10s);
    }

    // Raw values a place is never chosen by: the whole request is refused.
    refusedPlaces = {lastPlace() + "\"", lastPlace() + "\\", "\"" + lastPlace() + "\"", lastPlace() + " "};
    for (const auto& raw : refusedPlaces) app_->launchAgain({"--dock-place=" + raw});
    app_->launchAgain({"--dock-place=" + lastPlace()});
    // The page signs out after that place; the badge goes with the finished load.
    waitUntil(
        [&] {
          collect();
          return !ofKind(reports, "event").empty() && !badges.empty() && !badges.back().countVisible &&
                 app_->logCount("[qlm] loaded " + std::string(practiceHost)) >= 2;
        },
        20s);
    collect();
    app_->stop();
    portal_->stop();
    frame_->stop();
  }

 private:
  void fail(const std::string& why) {
    failure = why;
    if (app_) {
      collect();
      failure += "\napp log:\n" + allText(log);
    }
  }

  void collect() {
    if (portal_) reports = portal_->reports();
    if (frame_) frameReports = frame_->reports();
    badges = bus_.badgeUpdates();
    if (app_) {
      opened = app_->opened();
      handlerRendering = app_->handlerRendering();
      log = app_->logLines();
    }
  }

  bool waitFor(std::string_view kind, std::chrono::milliseconds limit) {
    return waitUntil(
        [&] {
          collect();
          return !ofKind(reports, kind).empty();
        },
        limit);
  }

  PortTurn turn_{portTurnLimit};
  SessionBus bus_;
  std::unique_ptr<AppDesktop> desktop_ = AppDesktop::ofSession();
  std::optional<DemoPortal> frame_;
  std::optional<DemoPortal> portal_;
  std::optional<AppRun> app_;
};

class PortalAppSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!desktopProblem().empty()) return;
    session = new SessionRun();
    session->run();
  }
  static void TearDownTestSuite() {
    delete session;
    session = nullptr;
  }
  void SetUp() override {
    if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
    ASSERT_EQ(session->failure, "") << "page reports:\n" << describe(session->reports);
  }
  static std::string seen() {
    return "page reports:\n" + describe(session->reports) + "cross-origin frame reports:\n" +
           describe(session->frameReports) + "launcher signals:\n" + describe(session->badges) +
           "handed to the desktop:\n" + allText(session->opened) + "app log:\n" + allText(session->log);
  }
  static SessionRun* session;
};
SessionRun* PortalAppSession::session = nullptr;

std::set<std::string> presentIn(const boost::json::object& report) {
  std::set<std::string> names;
  if (const auto* present = report.if_contains("present"); present && present->is_array()) {
    for (const auto& name : present->as_array()) {
      if (name.is_string()) names.insert(std::string(name.as_string()));
    }
  }
  return names;
}

TEST_F(PortalAppSession, EveryFrameFindsExactlyTheRegisteredChannelsAndOnlyTheMainPageIsHeard) {
  struct Row {
    const char* where;
    std::int64_t count;
    bool crossOrigin;
    const char* reason;
  };
  const Row rows[] = {
      {"main", 3, false, "the app's own page in the main window"},
      {"frame", 5, false, "a same-origin frame of that page"},
      {"frame", 6, true, "a frame of another origin"},
      {"child", 7, false, "a child window the page opened"},
  };
  const std::set<std::string> expected = registeredChannels();
  for (const Row& row : rows) {
    const auto& reports = row.crossOrigin ? session->frameReports : session->reports;
    std::optional<boost::json::object> found;
    for (const auto& report : ofKind(reports, "channels")) {
      const auto* count = report.if_contains("count");
      if (text(report, "where") == row.where && count && count->is_number() &&
          count->to_number<std::int64_t>() == row.count) {
        found = report;
        break;
      }
    }
    ASSERT_TRUE(found.has_value()) << row.reason << "\n" << seen();
    EXPECT_EQ(presentIn(*found), expected) << row.reason << "\n" << seen();
    for (const auto& outcome : found->at("outcomes").as_array()) {
      const auto& entry = outcome.as_object();
      const std::string channel = text(entry, "channel");
      const std::string got = text(entry, "outcome");
      if (!expected.contains(channel)) {
        EXPECT_EQ(got, "missing") << row.reason << ": " << channel << " is not registered\n" << seen();
      } else if (replies(channel)) {
        // Not JSON, and from the main page or not: the one answer is "refused",
        // on the key channels their refusal code "UNKNOWN".
        const bool keyChannel = channel == "staffDeviceKey" || channel == "deviceGrant";
        EXPECT_EQ(got, "error") << row.reason << ": " << channel << "\n" << seen();
        EXPECT_EQ(text(entry, "error"), keyChannel ? "UNKNOWN" : "refused") << row.reason << ": " << channel << "\n"
                                                                            << seen();
      } else {
        EXPECT_EQ(got, "posted") << row.reason << ": " << channel << " has no reply\n" << seen();
      }
    }
  }
  EXPECT_EQ(ofKind(session->reports, "child-opened").size(), 1u) << seen();
  EXPECT_GE(std::count(session->log.begin(), session->log.end(),
                       "[qlm] loaded " + std::string(practiceHost) + " (child window)"),
            1)
      << seen();
}

TEST_F(PortalAppSession, TheLauncherBadgeShowsOnlyValidCountsFromTheMainPageAndGoesAtSignOut) {
  std::vector<std::int64_t> shown;
  for (const auto& update : session->badges) {
    EXPECT_EQ(update.appUri, appUri()) << seen();
    // A count sent again unchanged is the same badge.
    if (update.countVisible && (shown.empty() || shown.back() != update.count)) shown.push_back(update.count);
  }
  // 3, then 150 shown as "99+": docks draw counts themselves, so the entry gets 150.
  const std::vector<std::int64_t> expected{3, 150};
  EXPECT_EQ(shown, expected) << "frames (5, 6), the child (7) and malformed bodies (1000001, true, 2 with an extra "
                                "key, 4 as an object, v 2, 129 bytes, -1, 2.5) must change nothing\n"
                             << seen();
  ASSERT_FALSE(session->badges.empty()) << seen();
  EXPECT_FALSE(session->badges.back().countVisible) << "signing out removes the badge\n" << seen();
}

TEST_F(PortalAppSession, OutsideAddressesReachTheDesktopsHandlerAndTheMainPageStays) {
  const std::string base = "https://example.org/";
  struct Row {
    std::string address;
    const char* reason;
  };
  const Row rows[] = {
      {base + "e2e-opened?a=1&b=%22q%22", "window.open of an outside site, query unchanged"},
      {"mailto:care@quellmoor.localhost?subject=e2e", "window.open of a mail address"},
      {base + "e2e-clicked", "a clicked link to an outside site"},
  };
  for (const Row& row : rows) {
    if (!session->clicked && row.address.ends_with("e2e-clicked")) continue;
    EXPECT_EQ(std::count(session->opened.begin(), session->opened.end(), row.address), 1) << row.reason << "\n"
                                                                                          << seen();
  }
  EXPECT_TRUE(session->clicked) << "the test's click on the page's link was not seen\n" << seen();
  // The app sets its renderer for itself only: the browser it opens renders as it would.
  EXPECT_EQ(session->handlerRendering.size(), session->opened.size()) << seen();
  for (const auto& line : session->handlerRendering) EXPECT_EQ(line, "GSK_RENDERER= GDK_DISABLE=") << seen();
  const auto opened = ofKind(session->reports, "outside-opened");
  ASSERT_EQ(opened.size(), 1u) << seen();
  EXPECT_FALSE(opened[0].at("web").as_bool()) << "no window for an outside site\n" << seen();
  EXPECT_FALSE(opened[0].at("mail").as_bool()) << "no window for a mail address\n" << seen();
  // The page that received the Dock place after all this is still the first one.
  const auto events = ofKind(session->reports, "event");
  ASSERT_FALSE(events.empty()) << seen();
  EXPECT_TRUE(text(events[0], "page").starts_with(e2ePath() + "?mode=session")) << seen();
  for (const auto& line : session->log) EXPECT_EQ(line.find("example.org"), std::string::npos) << line;
}

// Software rendering (the default) draws without GL: the window's process
// never loads a GL driver (Mesa's, with LLVM), which would cost start-up
// time and memory for nothing; the web process renders with it on its own.
TEST_F(PortalAppSession, UnderSoftwareRenderingTheAppsOwnProcessLoadsNoGlDriver) {
  std::string mapped;
  for (const auto& name : session->glDrivers) mapped += "  " + name + "\n";
  EXPECT_TRUE(session->glDrivers.empty()) << "mapped in the app's process:\n" << mapped;
  EXPECT_FALSE(std::any_of(session->log.begin(), session->log.end(),
                           [](const std::string& line) { return line.starts_with("Unrecognized value"); }))
      << "the toolkit took none of the app's rendering settings\n"
      << seen();
}

TEST_F(PortalAppSession, ALoadThePageCancelsKeepsThePageAndShowsNoOfflinePage) {
  const auto stayed = ofKind(session->reports, "stayed");
  ASSERT_EQ(stayed.size(), 1u) << seen();
  EXPECT_TRUE(text(stayed[0], "href").starts_with(e2ePath() + "?mode=session")) << seen();
  EXPECT_TRUE(ofKind(session->reports, "slow-page-shown").empty()) << seen();
  auto has = [&](const std::string& line) {
    return std::find(session->log.begin(), session->log.end(), line) != session->log.end();
  };
  EXPECT_TRUE(has("[qlm] provisional navigation stopped (NSURLErrorDomain -999), staying on the page")) << seen();
  for (const auto& line : session->log) EXPECT_EQ(line.find("showing offline page"), std::string::npos) << line;
}

TEST_F(PortalAppSession, ADockPlaceFromASecondLaunchReachesThePageAndRawValuesWithQuotesAreRefused) {
  const auto events = ofKind(session->reports, "event");
  ASSERT_EQ(events.size(), 1u) << "one event, for the one acceptable place\n" << seen();
  EXPECT_EQ(text(events[0], "name"), "qlm-desktop-dock-open") << seen();
  const boost::json::object expected{{"v", 1}, {"type", "go"}, {"target", lastPlace()}};
  EXPECT_EQ(events[0].at("detail"), boost::json::value(expected)) << seen();
  EXPECT_EQ(std::count(session->log.begin(), session->log.end(), "[qlm] dock place argument refused"),
            static_cast<long>(session->refusedPlaces.size()))
      << seen();
}

TEST_F(PortalAppSession, TheMainWindowScreenshotIsSavedAndShowsAPage) {
  ASSERT_TRUE(session->mainWindow.has_value()) << "no main window of the app on the display\n" << seen();
  EXPECT_TRUE(fs::is_regular_file(outputFolder / prefixed("main-window.png")));
  EXPECT_GT(session->mainWindow->colourCount(), 8u) << "a blank window";
  EXPECT_LT(coverShare(*session->mainWindow), 0.1) << "no lock cover over the page";
}

// ---------------------------------------------------------------------------
// One run of the app against hostile pages (<home>/e2e?mode=hostile): main
// window navigations its rules refuse, and frames of another origin of the
// site's host (a second demo portal) that ask for a password, send the main
// window away over and over, offer a link the test clicks, or are made when
// the app raises a page event; last a link with a download attribute.
class HostileRun {
 public:
  std::vector<boost::json::object> reports;
  std::vector<boost::json::object> frameReports;
  std::vector<std::string> opened;
  std::vector<std::string> log;
  std::string failure;
  bool clicked = false;

  void run() {
    if (!turn_.held()) return fail("no turn on port 8443: another run of this suite did not end");
    if (!(frame_ = DemoPortal::start(0, {}))) return fail("the frame's demo portal did not start");
    const std::string query = "mode=hostile&frame=" + percentEncoded(frame_->origin());
    if (!practicePortFree()) return fail("port 8443 stays taken: another demo portal runs");
    if (!(portal_ = DemoPortal::start(practicePort, {"--e2e", query}))) return fail("the demo portal did not start");
    app_.emplace(outputFolder / prefixed("hostile"));
    if (!app_->start()) return fail("the app did not start");
    if (!waitFor(reports, "link-frame-ready", 120s)) return fail("the page did not get through its navigations");
    if (auto window = desktop_->mainWindowOf(*app_)) {
      // The frame's link covers the whole view. A loaded machine has lost
      // the first click (nothing landed at all); a user clicks again, and a
      // second click after a landing falls on the landed page.
      for (int attempt = 0; attempt < 2 && !clicked; ++attempt) {
        desktop_->followLink(*app_, *window, "a link in a frame of another origin");
        clicked = waitFor(frameReports, "landed", 10s);
      }
    }
    waitFor(reports, "kept", 10s, "download");
    app_->launchAgain({"--dock-place=" + lastPlace()});
    waitUntil(
        [&] {
          collect();
          return landed("event");
        },
        10s);
    collect();
    app_->stop();
    portal_->stop();
    frame_->stop();
  }

  bool landed(std::string_view via) const {
    for (const auto& report : ofKind(frameReports, "landed")) {
      if (text(report, "via") == via) return true;
    }
    return false;
  }

 private:
  void fail(const std::string& why) {
    failure = why;
    if (app_) {
      collect();
      failure += "\napp log:\n" + allText(log);
    }
  }

  void collect() {
    if (portal_) reports = portal_->reports();
    if (frame_) frameReports = frame_->reports();
    if (app_) {
      opened = app_->opened();
      log = app_->logLines();
    }
  }

  bool waitFor(const std::vector<boost::json::object>& from, std::string_view kind, std::chrono::milliseconds limit,
               std::string_view name = {}) {
    return waitUntil(
        [&] {
          collect();
          for (const auto& report : ofKind(from, kind)) {
            if (name.empty() || text(report, "name") == name) return true;
          }
          return false;
        },
        limit);
  }

  PortTurn turn_{portTurnLimit};
  std::unique_ptr<AppDesktop> desktop_ = AppDesktop::ofSession();
  std::optional<DemoPortal> frame_;
  std::optional<DemoPortal> portal_;
  std::optional<AppRun> app_;
};

class PortalAppHostile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!desktopProblem().empty()) return;
    run = new HostileRun();
    run->run();
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
    ASSERT_EQ(run->failure, "") << "page reports:\n" << describe(run->reports);
  }
  static std::string seen() {
    return "page reports:\n" + describe(run->reports) + "frame reports:\n" + describe(run->frameReports) +
           "handed to the desktop:\n" + allText(run->opened) + "app log:\n" + allText(run->log);
  }
  static std::size_t openedContaining(std::string_view part) {
    return static_cast<std::size_t>(std::count_if(run->opened.begin(), run->opened.end(), [&](const std::string& a) {
      return a.find(part) != std::string::npos;
    }));
  }
  static bool keptPage(std::string_view name) {
    for (const auto& report : ofKind(run->reports, "kept")) {
      if (text(report, "name") == name && text(report, "href").starts_with(e2ePath() + "?mode=hostile")) return true;
    }
    return false;
  }
  static HostileRun* run;
};
HostileRun* PortalAppHostile::run = nullptr;

TEST_F(PortalAppHostile, MainWindowNavigationsItsRulesRefuseLeaveThePageAndWebAddressesGoToTheSystem) {
  struct Row {
    const char* name;
    const char* handedToSystem;  // a part of the address the desktop gets; none: nothing
    const char* why;
  };
  const Row rows[] = {
      {"blank", nullptr, "about:blank is cancelled in the main window"},
      {"blank-query", nullptr, "with a query and a fragment too"},
      {"srcdoc", nullptr, "about:srcdoc is no page of the main window"},
      {"encoded-slash", "..%2fpractice-info", "an encoded slash is no own page: a practice page, to the browser"},
      {"trailing-dot", "localhost.:", "a host with a trailing dot is another site"},
      {"port-443", "://portal.quellmoor.localhost/portal", "the default port is another origin"},
      {"plain-http", "http://portal.quellmoor.localhost:8443/portal", "plain http is another origin"},
      {"look-alike", "xn--", "a look-alike host is another site"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(keptPage(row.name)) << row.name << ": " << row.why << "\n" << seen();
    if (row.handedToSystem) {
      EXPECT_EQ(openedContaining(row.handedToSystem), 1u) << row.name << ": " << row.why << "\n" << seen();
    }
  }
  for (const auto& line : run->log) EXPECT_EQ(line.find("showing offline page"), std::string::npos) << line;
  EXPECT_EQ(std::count(run->log.begin(), run->log.end(), "[qlm] loaded ?"), 0) << seen();
}

TEST_F(PortalAppHostile, AFramesRequestForAPasswordIsCancelledWithoutADialogOrCredentials) {
  // The line is written where the request is cancelled, which also keeps the
  // engine's own dialog from being shown.
  EXPECT_EQ(std::count(run->log.begin(), run->log.end(), "[qlm] HTTP authentication request cancelled"), 1) << seen();
  EXPECT_TRUE(ofKind(run->frameReports, "credentials-sent").empty()) << seen();
  for (const auto& line : run->log) EXPECT_EQ(line.find("sign in again"), std::string::npos) << line;
}

TEST_F(PortalAppHostile, AFrameSendingTheMainWindowAwayOverAndOverReachesTheSystemOnce) {
  EXPECT_TRUE(keptPage("frame-top")) << seen();
  EXPECT_EQ(openedContaining("/hostile/away?n="), 1u) << "ten sends in four seconds, no user gesture\n" << seen();
}

TEST_F(PortalAppHostile, NavigationsInsideFramesStayInTheirFrames) {
  EXPECT_TRUE(run->clicked) << "the test's click on the frame's link was not seen\n" << seen();
  EXPECT_TRUE(run->landed("click")) << "a link clicked in a frame of another origin\n" << seen();
  EXPECT_TRUE(run->landed("event")) << "a frame made when the app raises a page event\n" << seen();
  EXPECT_EQ(openedContaining("/hostile/landed"), 0u) << seen();
}

TEST_F(PortalAppHostile, ALinkWithADownloadAttributeToThePracticeSiteIsADownload) {
  EXPECT_TRUE(keptPage("download")) << seen();
  EXPECT_EQ(openedContaining("visit-summary"), 0u) << "never handed to the browser\n" << seen();
}

// ---------------------------------------------------------------------------
TEST(PortalAppOffline, AnUnreachableSiteShowsTheOfflinePage) {
  if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
  PortTurn turn(portTurnLimit);
  ASSERT_TRUE(turn.held()) << "no turn on port 8443: another run of this suite did not end";
  ASSERT_TRUE(practicePortFree()) << "something answers on 8443: the site is not unreachable";
  AppRun app(outputFolder / prefixed("offline"));
  ASSERT_TRUE(app.start());
  const bool shown = waitUntil([&] { return app.logHas("[qlm] loaded ?"); }, 30s);
  ASSERT_TRUE(shown) << "app log:\n" << allText(app.logLines());
  EXPECT_TRUE(app.logHas("[qlm] provisional navigation failed, showing offline page")) << allText(app.logLines());
  auto desktop = AppDesktop::ofSession();
  std::optional<Screenshot> shot;
  // The page fades in on its finished load; the picture is taken once it
  // shows and holds still.
  waitUntil(
      [&] {
        auto window = desktop->mainWindowOf(app);
        auto previous = std::move(shot);
        shot = window ? desktop->capture(app, *window) : std::nullopt;
        return shot && previous && shot->rgb == previous->rgb && shot->colourCount() > 8;
      },
      10s);
  ASSERT_TRUE(shot.has_value()) << "no main window";
  EXPECT_TRUE(shot->savePng(outputFolder / prefixed("offline-page.png")));
  EXPECT_GT(shot->colourCount(), 8u) << "the offline page should show something";
}

// The main window's menu bar as a screen reader finds it: the AT-SPI tree of
// the app, read by a separate process from the session's registry.
// The items of the menu titled `title` on the main window's menu bar, once it is open.
std::vector<std::pair<std::string, bool>> openMenuItems(const std::vector<AccessibleNode>& tree,
                                                        const std::string& title) {
  std::vector<std::pair<std::string, bool>> items;
  for (std::size_t index = 0; index < tree.size(); ++index) {
    if (tree[index].role != "menu bar") continue;
    for (std::size_t at = index + 1; at < tree.size() && tree[at].depth > tree[index].depth; ++at) {
      if (tree[at].depth != tree[index].depth + 1 || tree[at].name != title) continue;
      for (std::size_t in = at + 1; in < tree.size() && tree[in].depth > tree[at].depth; ++in) {
        if (tree[in].role == "menu item") items.emplace_back(tree[in].name, tree[in].enabled);
      }
    }
  }
  return items;
}

std::vector<std::string> menuBarTitles(const std::vector<AccessibleNode>& tree) {
  std::vector<std::string> titles;
  for (std::size_t index = 0; index < tree.size(); ++index) {
    if (tree[index].role != "menu bar" || tree[index].depth != 2) continue;
    for (std::size_t at = index + 1; at < tree.size() && tree[at].depth > tree[index].depth; ++at) {
      if (tree[at].depth == tree[index].depth + 1 && tree[at].role == "menu item") titles.push_back(tree[at].name);
    }
  }
  return titles;
}

// The app on the offline page, its menu bar read from the tree once it has
// its six titles: the page commands (admin's "New…", "Search…") are off there.
class PortalAppOfflineMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
    ASSERT_TRUE(turn_.held()) << "no turn on port 8443: another run of this suite did not end";
    ASSERT_TRUE(practicePortFree()) << "something answers on 8443: the page would not be the offline page";
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(waitUntil([&] { return app_.logHas("[qlm] loaded ?"); }, 30s)) << allText(app_.logLines());
    window_ = desktop_->mainWindowOf(app_);
    ASSERT_TRUE(window_.has_value());
    waitUntil(
        [&] {
          tree_ = accessibilityTree(app_.pid(), app_.folder());
          return menuBarTitles(tree_) == titles_;
        },
        10s);
  }
  const std::string name_ = buildFlavor().name;
  const std::vector<std::string> titles_{name_, "File", "Edit", "View", "Window", "Help"};
  std::unique_ptr<AppDesktop> desktop_ = AppDesktop::ofSession();
  PortTurn turn_{portTurnLimit};
  AppRun app_{outputFolder / prefixed("menus")};
  std::optional<AppWindow> window_;
  std::vector<AccessibleNode> tree_;
};

TEST_F(PortalAppOfflineMenus, TheMainWindowShowsTheMenuBarToAScreenReader) {
  // The main window is the frame: the bar belongs to it, not only to windows made later.
  ASSERT_FALSE(tree_.size() < 2 || tree_[1].role != "frame" || tree_[1].name != name_) << describeTree(tree_);
  EXPECT_EQ(menuBarTitles(tree_), titles_) << describeTree(tree_);
}

TEST_F(PortalAppOfflineMenus, EachMenuOpensFromTheKeyboardWithItsItems) {
  XDesktop* x = desktop_->x11();
  if (x == nullptr) GTEST_SKIP() << x11Only("the menus open with F10 and Right, real key events");
  ASSERT_EQ(menuBarTitles(tree_), titles_) << describeTree(tree_);
  x->focus(window_->id);
  const std::string& name = name_;
  std::vector<AccessibleNode>& tree = tree_;

  using Items = std::vector<std::pair<std::string, bool>>;
  Items file;
  if (isAdmin()) file = {{"New…", false}, {"Search…", false}};
  file.insert(file.end(), {{"Close Window", true}, {"Print…", true}});
  Items help;
  if (buildFlavor().helpPath) help.emplace_back(name + " Help", true);
  help.emplace_back("Crisis Support", true);
  help.emplace_back("Keyboard Shortcuts", true);  // the desktop's own, on Ctrl+?
  struct Row {
    std::string menu;
    Items items;
    const char* why;
  };
  const Row rows[] = {
      {name,
       {{"About " + name, true},
        {"Settings…", true},
        {"Hide " + name, true},
        {"Hide Others", true},
        {"Show All", true},
        {"Quit " + name, true}},
       "the application menu, without Services"},
      {"File", file, "page commands only where the page allows them"},
      {"Edit",
       {{"Undo", true}, {"Redo", true}, {"Cut", true}, {"Copy", true}, {"Paste", true}, {"Select All", true}},
       "editing for the focused field"},
      {"View",
       {{"Reload", true},
        {"Back", true},
        {"Forward", true},
        {"Actual Size", true},
        {"Zoom In", true},
        {"Zoom Out", true}},
       "reload and zoom stay enabled and check the lock themselves"},
      {"Window", {{"Minimize", true}, {"Zoom", true}, {"Bring All to Front", true}}, "the window commands"},
      {"Help", help, "help only where the flavor has a help page"},
  };
  // F10 opens the first menu, Right the next, as a keyboard user walks the bar.
  x->pressKey(XK_F10);
  for (const auto& row : rows) {
    waitUntil(
        [&] {
          tree = accessibilityTree(app_.pid(), app_.folder());
          return openMenuItems(tree, row.menu) == row.items;
        },
        10s);
    EXPECT_EQ(openMenuItems(tree, row.menu), row.items) << row.why << "\n" << describeTree(tree);
    x->pressKey(XK_Right);
  }
  x->pressKey(XK_Escape);
}

// The console's page commands come on with its load: the menu bar is built
// before the page exists and asks again only when the page's address changes.
TEST(PortalAppMenus, TheConsolesPageCommandsComeOnWhenItsPageLoads) {
  if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
  if (!isAdmin()) GTEST_SKIP() << "only the console's File menu holds page commands";
  auto desktop = AppDesktop::ofSession();
  if (desktop->x11() == nullptr) GTEST_SKIP() << x11Only("the File menu opens with F10 and Right as real key events");
  XDesktop& x = *desktop->x11();
  PortTurn turn(portTurnLimit);
  ASSERT_TRUE(turn.held()) << "no turn on port 8443: another run of this suite did not end";
  ASSERT_TRUE(practicePortFree()) << "port 8443 stays taken: another demo portal runs";
  auto portal = DemoPortal::start(practicePort, {});
  ASSERT_TRUE(portal.has_value());
  AppRun app(outputFolder / prefixed("menus-console"));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(waitUntil([&] { return app.logHas("[qlm] loaded " + std::string(practiceHost)); }, 30s))
      << allText(app.logLines());
  auto window = x.mainWindowOf(app.pid());
  ASSERT_TRUE(window.has_value());
  x.focus(*window);
  std::vector<AccessibleNode> tree;
  waitUntil(
      [&] {
        tree = accessibilityTree(app.pid(), app.folder());
        return menuBarTitles(tree).size() == 6;
      },
      10s);
  ASSERT_EQ(menuBarTitles(tree).size(), 6u) << describeTree(tree);
  x.pressKey(XK_F10);
  x.pressKey(XK_Right);
  waitUntil(
      [&] {
        tree = accessibilityTree(app.pid(), app.folder());
        return !openMenuItems(tree, "File").empty();
      },
      10s);
  const std::vector<std::pair<std::string, bool>> file{
      {"New…", true}, {"Search…", true}, {"Close Window", true}, {"Print…", true}};
  EXPECT_EQ(openMenuItems(tree, "File"), file) << "on the console's home page\n" << describeTree(tree);
  x.pressKey(XK_Escape);
  app.stop();
  portal->stop();
}

// ---------------------------------------------------------------------------
// The away lock: the screen saver (owned by the test on the private bus) is
// active for the one-minute lock time; on its end the cover goes up, and the
// owner's password typed into it (XTest keys on X11, the field's text and the
// Unlock button through the tree on Wayland) unlocks through PAM, under
// pam_wrapper with a service and password file of the test's own.
constexpr const char* ownerPassword = "quietharbor42";

// `gdbus call` on the app's org.gtk.Actions, as the desktop's clients make it;
// what it printed.
std::string callActions(const fs::path& folder, const std::vector<std::string>& method) {
  std::string path = "/" + bundleId();
  std::replace(path.begin(), path.end(), '.', '/');
  std::vector<std::string> argv{"/usr/bin/gdbus", "call",          "--session", "--dest",
                                bundleId(),       "--object-path", path,        "--method"};
  argv.insert(argv.end(), method.begin(), method.end());
  const fs::path out = folder / "gdbus-output.txt";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  auto process = Process::spawn(argv, environmentWith({}), fd, -1);
  close(fd);
  if (!process || !process->wait(std::chrono::seconds(30))) return {};
  return readFile(out);
}

// The menu bar's actions DescribeAll reports enabled ("qlm-menu-N"), sorted.
std::set<std::string> enabledMenuActions(const fs::path& folder) {
  const std::string output = callActions(folder, {"org.gtk.Actions.DescribeAll"});
  std::set<std::string> enabled;
  for (std::size_t at = output.find("'qlm-menu-"); at != std::string::npos; at = output.find("'qlm-menu-", at + 1)) {
    const std::size_t end = output.find('\'', at + 1);
    if (end == std::string::npos) break;
    if (output.compare(output.find('(', end), 5, "(true") == 0) enabled.insert(output.substr(at + 1, end - at - 1));
  }
  return enabled;
}

TEST(PortalAppLock, AnAbsenceOfTheLockTimeCoversThePageAndTheOwnersPasswordUnlocksIt) {
  if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
  auto desktop = AppDesktop::ofSession();
  SessionBus bus;
  ASSERT_TRUE(bus.ownScreenSaver()) << "the screen saver's name is taken on this bus";
  PortTurn turn(portTurnLimit);
  ASSERT_TRUE(turn.held()) << "no turn on port 8443: another run of this suite did not end";
  ASSERT_TRUE(practicePortFree()) << "port 8443 stays taken: another demo portal runs";
  auto portal = DemoPortal::start(practicePort, {"--e2e", "mode=lock"});
  ASSERT_TRUE(portal.has_value());

  PlistStore preferences{{"qlm.lockAfterMinutes", PlistValue(std::int64_t{1})}};
  AppRun app(outputFolder / prefixed("lock"), preferences);
  app.acceptPassword(ownerPassword);
  ASSERT_TRUE(app.start(app.unlockEnvironment()));

  std::vector<boost::json::object> reports;
  auto seen = [&] { return "page reports:\n" + describe(reports) + "app log:\n" + allText(app.logLines()); };
  auto visibility = [&] {
    std::vector<std::string> states;
    for (const auto& report : ofKind(reports, "visibility")) states.push_back(text(report, "state"));
    return states;
  };
  auto refresh = [&] {
    reports = portal->reports();
    return true;
  };
  ASSERT_TRUE(waitUntil([&] { return refresh() && visibility() == std::vector<std::string>{"visible"}; }, 30s))
      << seen();
  auto window = desktop->mainWindowOf(app);
  ASSERT_TRUE(window.has_value()) << seen();
  if (XDesktop* x = desktop->x11()) x->focus(window->id);
  // The settings window and the About panel open (the application menu's
  // first two items), both to be taken off screen by the lock.
  const std::set<std::string> unlockedActions = enabledMenuActions(app.folder());
  ASSERT_TRUE(unlockedActions.count("qlm-menu-0") && unlockedActions.count("qlm-menu-1")) << seen();
  callActions(app.folder(), {"org.gtk.Actions.Activate", "qlm-menu-1", "[]", "{}"});
  callActions(app.folder(), {"org.gtk.Actions.Activate", "qlm-menu-0", "[]", "{}"});
  EXPECT_TRUE(waitUntil([&] { return desktop->windowsOf(app).size() == 3; }, 10s))
      << "the settings window and the About panel are up";

  bus.screenSaverActive(true);
  std::this_thread::sleep_for(61s);  // the lock time itself: one minute, the shortest choice
  refresh();
  EXPECT_EQ(visibility(), std::vector<std::string>{"visible"}) << "nothing is covered while still away\n" << seen();
  bus.screenSaverActive(false);

  ASSERT_TRUE(waitUntil([&] { return refresh() && !visibility().empty() && visibility().back() == "hidden"; }, 10s))
      << "the page behind the cover is hidden\n"
      << seen();
  std::optional<Screenshot> cover;
  waitUntil(
      [&] {
        cover = desktop->capture(app, *window);
        return cover && coverShare(*cover) > 0.6;
      },
      5s);
  ASSERT_TRUE(cover.has_value());
  EXPECT_TRUE(cover->savePng(outputFolder / prefixed("lock-cover.png")));
  EXPECT_GT(coverShare(*cover), 0.6) << "the cover's colour fills the window";
  EXPECT_EQ(desktop->windowsOf(app).size(), 1u) << "the lock took the settings window and the About panel away";

  // Under the cover only the window and quit items are on, as the menu bar's
  // clients read them; F10 opens no menu over the cover.
  const std::set<std::string> lockedActions = enabledMenuActions(app.folder());
  EXPECT_EQ(lockedActions.size(), 8u) << "Hide, Hide Others, Show All, Quit, Close Window, Minimize, Zoom, Bring All";
  EXPECT_FALSE(lockedActions.count("qlm-menu-0") || lockedActions.count("qlm-menu-1")) << "About and Settings are off";
  EXPECT_GT(unlockedActions.size(), lockedActions.size());
  if (XDesktop* x = desktop->x11()) {
    x->focus(window->id);
    x->pressKey(XK_F10);
    std::this_thread::sleep_for(500ms);
    const auto tree = accessibilityTree(app.pid(), app.folder());
    EXPECT_TRUE(openMenuItems(tree, buildFlavor().name).empty()) << describeTree(tree);
    x->pressKey(XK_Escape);
  } else {
    std::cout << "[ SKIPPED STEP ] " << x11Only("F10 over the cover, a real key event") << "\n";
  }

  // The close button hides the locked app; the launcher brings back its main
  // window alone, still covered: neither the settings window nor the About panel.
  desktop->close(app, *window);
  EXPECT_TRUE(waitUntil([&] { return desktop->windowsOf(app).empty(); }, 10s)) << "the close button hides the app";
  ASSERT_EQ(app.launchAgain({}), std::optional<int>(0)) << seen();
  EXPECT_TRUE(waitUntil([&] { return !desktop->windowsOf(app).empty(); }, 10s)) << "the app is back";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(desktop->windowsOf(app).size(), 1u) << "nothing but the covered main window over a locked app";
  window = desktop->mainWindowOf(app);
  ASSERT_TRUE(window.has_value());
  if (auto shot = desktop->capture(app, *window)) {
    EXPECT_GT(coverShare(*shot), 0.6) << "still covered";
  }

  // A Dock place chosen while locked waits for the unlock.
  ASSERT_EQ(app.launchAgain({"--dock-place=" + lockedPlace()}), std::optional<int>(0)) << seen();
  refresh();
  EXPECT_TRUE(ofKind(reports, "event").empty()) << "nothing reaches the page while locked\n" << seen();

  // A wrong password leaves the cover up.
  desktop->unlock(app, *window, "wrongpassword");
  EXPECT_FALSE(waitUntil([&] { return refresh() && visibility().back() == "visible"; }, 3s))
      << "a wrong password took the cover away\n"
      << seen();

  // The cover asks on Return (or at once, when the app was in front at the
  // lock): type the password, and when the cover was not asking yet, again.
  bool unlocked = false;
  int attempts = 0;
  while (attempts < 3 && !unlocked) {
    ++attempts;
    desktop->unlock(app, *window, ownerPassword);
    unlocked = waitUntil([&] { return refresh() && visibility().back() == "visible"; }, 5s);
  }
  ASSERT_TRUE(unlocked) << "the owner's password did not take the cover away in " << attempts << " attempts\n"
                        << seen();
  ASSERT_TRUE(waitUntil([&] { return refresh() && !ofKind(reports, "event").empty(); }, 10s)) << seen();
  const boost::json::object expected{{"v", 1}, {"type", "go"}, {"target", lockedPlace()}};
  EXPECT_EQ(ofKind(reports, "event")[0].at("detail"), boost::json::value(expected)) << seen();
  auto after = desktop->capture(app, *window);
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(coverShare(*after), 0.1) << "the cover is gone";
  app.stop();
  portal->stop();
}

// The flavor's key channel from the demo portal's own page, on a throw-away
// swtpm, the session's keyring and a stand-in fprintd whose reader matches:
// the staff console makes a key and signs in with it (the page checks the
// signature); the client portal stores a grant, and after the app started
// again reads it back and forgets it.
TEST(PortalAppKeys, TheFlavorsKeyChannelWorksFromThePortalsPageOnTheTpm) {
  if (auto problem = desktopProblem(); !problem.empty()) GTEST_SKIP() << problem;
  if (!QLM_TEST_DEVICES) GTEST_SKIP() << "without QLM_TEST_DEVICES the program takes only the machine's TPM";
  gtk::test::Swtpm tpm;
  ASSERT_TRUE(tpm.running()) << "swtpm did not start";
  gtk::test::FprintdStandIn reader;
  ASSERT_TRUE(reader.ready()) << "the stand-in fprintd could not take its name on the session bus";
  PortTurn turn(portTurnLimit);
  ASSERT_TRUE(turn.held()) << "no turn on port 8443: another run of this suite did not end";
  ASSERT_TRUE(practicePortFree()) << "port 8443 stays taken: another demo portal runs";
  const std::map<std::string, std::string> devices{{"QLM_TEST_TPM_TCTI", tpm.tcti()}, {"QLM_FPRINTD_BUS", "session"}};
  std::vector<boost::json::object> reports;
  std::vector<std::string> log;
  auto seen = [&] { return "page reports:\n" + describe(reports) + "app log:\n" + allText(log); };
  // One run of the app whose page takes `steps`; the reports of its key channel.
  auto runSteps = [&](const std::string& name, const std::string& steps) {
    auto portal = DemoPortal::start(practicePort, {"--e2e", "mode=keys&steps=" + steps});
    EXPECT_TRUE(portal.has_value());
    if (!portal) return std::vector<boost::json::object>{};
    AppRun app(outputFolder / prefixed(name));
    EXPECT_TRUE(app.start(devices));
    waitUntil(
        [&] {
          reports = portal->reports();
          log = app.logLines();
          return !ofKind(reports, "keys-done").empty();
        },
        60s);
    app.stop();
    portal->stop();
    waitUntil([] { return !portInUse(practicePort); }, 10s);
    return ofKind(reports, isAdmin() ? "staff-key" : "grant");
  };
  auto step = [](const std::vector<boost::json::object>& all, const std::string& name) {
    for (const auto& entry : all) {
      if (text(entry, "step") == name) return entry;
    }
    return boost::json::object{{"error", "no report of " + name}};
  };
  auto yes = [](const boost::json::object& entry, const char* key) {
    const auto* value = entry.if_contains(key);
    return value && value->is_bool() && value->as_bool();
  };

  if (isAdmin()) {
    const auto done = runSteps("keys", "available,create,sign,store,stored,clear,delete");
    EXPECT_TRUE(yes(step(done, "available"), "available")) << seen();
    const auto alias = text(step(done, "create"), "alias");
    EXPECT_TRUE(alias.starts_with("qlm-staff-key-")) << seen();
    EXPECT_TRUE(yes(step(done, "sign"), "verified")) << "the page checks the signature with the key's public half\n"
                                                     << seen();
    EXPECT_EQ(text(step(done, "stored"), "keyAlias"), alias) << seen();
    EXPECT_TRUE(yes(step(done, "delete"), "ok")) << seen();
    EXPECT_GE(reader.claims(), 1) << "the signature waited for the reader";
    return;
  }
  const auto first = runSteps("keys-write", "clear,available,write,info,read");
  EXPECT_TRUE(yes(step(first, "available"), "available")) << seen();
  EXPECT_TRUE(yes(step(first, "write"), "ok")) << seen();
  EXPECT_EQ(text(step(first, "info"), "grantId"), "demo-grant") << seen();
  EXPECT_TRUE(yes(step(first, "read"), "secretMatches")) << seen();
  const auto second = runSteps("keys-read", "read,clear,info");
  EXPECT_TRUE(yes(step(second, "read"), "secretMatches")) << "read back after the app started again\n" << seen();
  EXPECT_TRUE(yes(step(second, "read"), "lookupKeyMatches")) << seen();
  EXPECT_FALSE(step(second, "info").contains("lookupHash")) << "forgotten\n" << seen();
  EXPECT_GE(reader.claims(), 2) << "each read waited for the reader";
}

}  // namespace
}  // namespace qlm::e2e
