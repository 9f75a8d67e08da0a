// The admin app's video pane end to end: the real program (its tests' build,
// with the engine's stand-in camera and microphone), the demo console at
// <home>/e2e?mode=pane and the demo room on port 443. One run goes through
// a visit in order (the room in the console's box, refused bodies, boxes past
// the window, the screen lock and the away lock over a live call, a sign-in
// pop-up, the close question, a crashed pane process, a restart at another
// zoom); the cases below read what it saw. Screenshots land in the build folder.
#include "portal/build_config.hpp"
#include "portal/e2e/e2e_accessibility.hpp"
#include "portal/e2e/e2e_app.hpp"
#include "portal/e2e/e2e_app_desktop.hpp"
#include "portal/e2e/e2e_desktop.hpp"
#include "portal/e2e/e2e_portal.hpp"
#include "portal/lock/lock_cover.hpp"
#include "portal/platform/linux/keys/pam_authentication.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

namespace qlm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path outputFolder = QLM_E2E_OUTPUT_DIR;
// run() writes it into the password file and locks() types it at the cover.
constexpr const char* ownerPassword = "quietharbor42";
// Must match the app's log text word for word: crash() waits for it and counts it.
constexpr const char* paneEndedLine = "[qlm] doxy pane web process ended";
// Applies to each of the two port locks in turn, so up to 600 s can pass before run() begins.
constexpr auto turnLimit = 300s;

bool isAdmin() { return buildFlavor().id == "admin"; }

std::string problem() {
  if (!isAdmin()) return "the pane is the admin app's";
  return AppDesktop::ofSession()->problem();
}

std::string lines(const std::vector<std::string>& all) {
  std::string out;
  for (const auto& line : all) out += "  " + line + "\n";
  return out.empty() ? "  (nothing)\n" : out;
}

// A rectangle of pixels, right and bottom exclusive.
struct Box {
  // With exclusive ends the single pixel at 3,4 is the box 3,4 - 4,5 and has width 1.
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "[" << box.left << "," << box.top << " - " << box.right << "," << box.bottom << ")";
}

// Compares with a tolerance of up to 39 per channel. The point must lie inside the picture, as
// nothing checks it here.
bool near(const Screenshot& shot, int x, int y, int red, int green, int blue) {
  // Three bytes per pixel, row after row: in a picture 10 wide, x 2 and y 1 start at byte (1 * 10
  // + 2) * 3 = 36.
  const auto at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) + static_cast<std::size_t>(x)) * 3;
  return std::abs(shot.rgb[at] - red) < 40 && std::abs(shot.rgb[at + 1] - green) < 40 &&
         std::abs(shot.rgb[at + 2] - blue) < 40;
}

// Where the console's green frame, its blue box and the pane's red page are.
struct PaneShot {
  // Both are bounding boxes of the matching pixels, empty when none matched; one stray pixel
  // stretches them. The counts below tell a filled area from an outline.
  std::optional<Box> frame;
  std::optional<Box> pane;
  long blue = 0;
  long red = 0;
};

PaneShot analyse(const Screenshot& shot) {
  PaneShot result;
  auto grow = [](std::optional<Box>& box, int x, int y) {
    // The first pixel makes a box of one by one, and later ones only stretch it.
    if (!box) box = Box{x, y, x + 1, y + 1};
    box->left = std::min(box->left, x);
    box->top = std::min(box->top, y);
    box->right = std::max(box->right, x + 1);
    box->bottom = std::max(box->bottom, y + 1);
  };
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // The frame's bounding box is its outer edge, whatever colours lie within it. Pure green,
      // red and blue are too far apart for one pixel to match two of them.
      if (near(shot, x, y, 0, 255, 0)) grow(result.frame, x, y);
      if (near(shot, x, y, 255, 0, 0)) {
        grow(result.pane, x, y);
        ++result.red;
      }
      if (near(shot, x, y, 0, 0, 255)) ++result.blue;
    }
  }
  return result;
}

// The console's box inside its green frame (8 page pixels wide) at `zoom`.
std::optional<Box> boxInside(const std::optional<Box>& frame, double zoom) {
  if (!frame) return std::nullopt;
  // At 125 % the frame is 10 pixels wide, so 10 come off each side.
  const int edge = static_cast<int>(std::lround(8 * zoom));
  return Box{frame->left + edge, frame->top + edge, frame->right - edge, frame->bottom - edge};
}

// The app's web processes (the engine's helpers are its children).
std::set<pid_t> webProcessesOf(pid_t app) {
  std::set<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the entries with a numeric name are processes.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is passed over.
    if (!std::getline(stat, line)) continue;
    // The line reads "pid (command) state parent ...". A command may itself hold spaces or
    // brackets, so the first opening and the last closing one mark it.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string command = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // The kernel keeps 15 characters of a command name, which cuts the last "s" off
    // "WebKitWebProcess". Only direct children of `app` count.
    if (parent == app && command.starts_with("WebKitWebProces")) found.insert(std::stoi(name));
  }
  return found;
}

double coverShare(const Screenshot& shot) {
  // The cover's colour is given in fractions of one and the picture in bytes: 0.5 becomes 128.
  auto channel = [](double value) { return static_cast<std::uint8_t>(std::lround(value * 255.0)); };
  return shot.shareOf(channel(lockCoverBackground.red), channel(lockCoverBackground.green),
                      channel(lockCoverBackground.blue));
}

// A missing key and a value of another type both read as false. Where "no answer" must differ from
// "no", the facts keep an optional.
bool boolOf(const boost::json::object& report, std::string_view key) {
  const auto* value = report.if_contains(key);
  return value != nullptr && value->is_bool() && value->as_bool();
}

// What the run saw, step by step.
struct PaneRunFacts {
  std::string failure;
  std::string callState;
  std::optional<PaneShot> at100;
  std::optional<PaneShot> at125;
  std::vector<std::string> refusedOutcomes;
  std::size_t roomLoadsBeforeRefused = 0, roomLoadsAfterRefused = 0;
  std::optional<PaneShot> afterRefused;
  std::vector<std::string> hugeOutcomes;
  std::optional<PaneShot> afterHuge;
  std::optional<PaneShot> shownAgain;
  std::size_t roomLoadsBeforeShowAgain = 0, roomLoadsAfterShowAgain = 0;
  std::set<std::string> mutedAtScreenLock;
  double coverAtAwayLock = 0;
  bool mutedUnderCover = false;
  std::optional<bool> popupOpenedWhileLocked;
  std::size_t windowsWhileLocked = 0;
  std::set<std::string> restoredAtUnlock;
  // The console's own devices, started while the screen is locked: their
  // states then, under the cover and after the unlock ("device muted|live").
  // (A page hidden under the cover gets no answer from the engine until it
  // shows again.)
  std::string consoleCaptureAtScreenLock;
  std::set<std::string> consoleAtScreenLock, consoleUnderCover, consoleAfterUnlock;
  std::optional<PaneShot> afterUnlock;
  std::optional<AppWindow> main, popup;
  bool wayland = false;
  std::optional<Screenshot> popupShot;
  std::pair<int, int> popupPageSize;
  bool popupClosedItself = false;
  bool roomSignedInAfterPopup = false;
  bool questionShown = false;
  std::string questionTree;
  bool mainWindowKept = false;
  bool callKeptAfterCancel = false;
  std::size_t paneProcesses = 0;
  std::size_t endedLines = 0;
  std::optional<PaneShot> afterCrash;
  std::optional<bool> consoleAnsweredAfterCrash;
  // The status answer's "alive" after the crash and after the next show.
  std::optional<bool> aliveAfterCrash, aliveAfterCrashShow;
  std::optional<PaneShot> afterCrashShow;
  std::optional<bool> consoleCookieFirstRun, consoleCookieAfterRestart;
  std::optional<bool> roomSignedInAfterRestart;
  bool storeInDataFolder = false, cacheInCacheFolder = false;
  std::vector<std::string> log;
  std::vector<boost::json::object> reports, roomReports;
};

class PaneRun {
 public:
  PaneRunFacts facts;

  void run() {
    if (!siteTurn_.held()) return fail("no turn on port 8443");
    if (!roomsTurn_.held()) return fail("no turn on port 443");
    if (!waitUntil([] { return !portInUse(practicePort) && !portInUse(roomsPort); }, 30s)) {
      return fail("port 8443 or 443 stays taken: another demo portal runs");
    }
    const std::string query = std::string("mode=pane&room=") + "https%3A%2F%2Fdoxy.quellmoor.localhost%2Froom%3Fe2e";
    if (!(portal_ = DemoPortal::start(practicePort, {"--e2e", query}, true)))
      return fail("the demo portal did not start");
    if (!bus_.ownScreenSaver()) return fail("the screen saver's name is taken on this bus");
    app_.emplace(outputFolder / "admin-pane", PlistStore{{"qlm.lockAfterMinutes", PlistValue(std::int64_t{1})}});
    app_->useProgram(QLM_E2E_MOCK_CAPTURE_APP);
    app_->acceptPassword(ownerPassword);
    if (!startApp()) return;
    if (!waitForConsole(1)) return fail("the console page did not report");
    facts.consoleCookieFirstRun = boolOf(ofKind(facts.reports, "console").back(), "hadCookie");
    facts.wayland = desktop_->wayland();
    main_ = desktop_->mainWindowOf(*app_);
    if (!main_) return fail("no main window");
    const auto consoleProcesses = webProcessesOf(app_->pid());

    if (!showRoom()) return;
    facts.at100 = shoot("admin-pane-100.png");
    std::set<pid_t> pane;
    for (pid_t each : webProcessesOf(app_->pid())) {
      if (!consoleProcesses.contains(each)) pane.insert(each);
    }
    facts.paneProcesses = pane.size();

    refusedAndHugeBodies();
    if (!locks()) return;
    if (!signInPopup()) return;
    closeQuestion();
    crash(pane);
    restart();
    collect();
    app_->stop();
    portal_->stop();
  }

 private:
  bool startApp() {
    if (app_->start(app_->unlockEnvironment())) return true;
    fail("the app did not start");
    return false;
  }

  void fail(const std::string& why) {
    collect();
    facts.failure = why + "\npage reports:\n" + describe(facts.reports) + "room reports:\n" +
                    describe(facts.roomReports) + "app log:\n" + lines(facts.log);
  }
  void collect() {
    if (portal_) {
      facts.reports = portal_->reports();
      facts.roomReports = portal_->roomReports();
    }
    if (app_) facts.log = app_->logLines();
  }
  std::size_t count(const std::vector<boost::json::object>& reports, std::string_view kind) const {
    return ofKind(reports, kind).size();
  }
  bool waitForConsole(std::size_t reports) {
    return waitUntil([&] { return collect(), count(facts.reports, "console") >= reports; }, 45s);
  }
  // The console's answer to `command`, once it came.
  std::optional<boost::json::object> console(const std::string& command) {
    collect();
    const std::size_t before = count(facts.reports, "pane-reply");
    if (!portal_->command(command)) return std::nullopt;
    if (!waitUntil([&] { return collect(), count(facts.reports, "pane-reply") > before; }, 15s)) return std::nullopt;
    return ofKind(facts.reports, "pane-reply").back();
  }
  std::optional<boost::json::object> roomAnswer(const std::string& command) {
    collect();
    const std::size_t before = count(facts.roomReports, "room-reply");
    if (!portal_->roomCommand(command)) return std::nullopt;
    if (!waitUntil([&] { return collect(), count(facts.roomReports, "room-reply") > before; }, 15s)) {
      return std::nullopt;
    }
    return ofKind(facts.roomReports, "room-reply").back();
  }
  std::optional<PaneShot> shoot(const std::string& file) {
    std::this_thread::sleep_for(800ms);  // both pages draw their last change
    auto shot = desktop_->capture(*app_, *main_);
    if (!shot) return std::nullopt;
    if (!file.empty()) shot->savePng(outputFolder / file);
    return analyse(*shot);
  }
  // The mute changes of the room's tracks reported since `from`, by device.
  std::set<std::string> tracksMuted(std::size_t from, bool muted) const {
    std::set<std::string> devices;
    const auto changes = ofKind(facts.roomReports, "track");
    for (std::size_t at = from; at < changes.size(); ++at) {
      if (boolOf(changes[at], "muted") == muted) devices.insert(text(changes[at], "device"));
    }
    return devices;
  }

  bool showRoom() {
    const std::size_t calls = count(facts.roomReports, "call");
    // fail() returns nothing, so the comma calls it and then gives the false that ends the run.
    if (!console("show")) return fail("the console's show went unanswered"), false;
    if (!waitUntil([&] { return collect(), count(facts.roomReports, "call") > calls; }, 30s)) {
      return fail("the room did not start its call"), false;
    }
    facts.callState = text(ofKind(facts.roomReports, "call").back(), "state");
    return true;
  }

  // Errors are shortened to the form "error refused"; other outcomes stay whole as JSON, so a
  // failing case shows them. No reply gives an empty list, which the cases reject by its size or
  // content.
  static std::vector<std::string> outcomes(const std::optional<boost::json::object>& reply) {
    std::vector<std::string> all;
    if (!reply || !reply->contains("outcomes")) return all;
    for (const auto& each : reply->at("outcomes").as_array()) {
      const auto& entry = each.as_object();
      all.push_back(text(entry, "outcome") == "error" ? "error " + text(entry, "error")
                                                      : boost::json::serialize(entry));
    }
    return all;
  }

  void refusedAndHugeBodies() {
    facts.roomLoadsBeforeRefused = count(facts.roomReports, "room");
    facts.refusedOutcomes = outcomes(console("refused"));
    facts.afterRefused = shoot("");
    // shoot() has paused 800 ms before this, so a load set off by the refused bodies had time to
    // be reported.
    collect();
    facts.roomLoadsAfterRefused = count(facts.roomReports, "room");
    facts.hugeOutcomes = outcomes(console("huge"));
    facts.afterHuge = shoot("admin-pane-huge-box.png");
    facts.roomLoadsBeforeShowAgain = count(facts.roomReports, "room");
    // The pane is out of sight after the huge boxes; this show must bring it back without a new
    // load.
    console("show");
    facts.shownAgain = shoot("");
    collect();
    facts.roomLoadsAfterShowAgain = count(facts.roomReports, "room");
  }

  // The screen lock over the call, then the away lock it turns into after
  // the lock time, a pop-up asked for under the cover, and the unlock.
  bool locks() {
    const std::size_t from = count(facts.roomReports, "track");
    bus_.screenSaverActive(true);
    waitUntil([&] { return collect(), tracksMuted(from, true).size() == 2; }, 10s);
    facts.mutedAtScreenLock = tracksMuted(from, true);
    if (auto started = console("capture")) facts.consoleCaptureAtScreenLock = text(*started, "outcome");
    std::this_thread::sleep_for(2s);  // the engine tells the app, the app mutes
    facts.consoleAtScreenLock = consoleTracks();
    std::this_thread::sleep_for(61s);  // the lock time: one minute, the shortest choice
    bus_.screenSaverActive(false);
    std::optional<Screenshot> cover;
    waitUntil(
        [&] {
          cover = desktop_->capture(*app_, *main_);
          return cover && coverShare(*cover) > 0.6;
        },
        10s);
    if (cover) {
      facts.coverAtAwayLock = coverShare(*cover);
      cover->savePng(outputFolder / "admin-pane-lock-cover.png");
    }
    collect();
    facts.mutedUnderCover = tracksMuted(from, false).empty();
    if (auto answer = roomAnswer("popup")) facts.popupOpenedWhileLocked = boolOf(*answer, "opened");
    facts.consoleUnderCover = consoleTracks();
    std::this_thread::sleep_for(1s);
    facts.windowsWhileLocked = desktop_->windowsOf(*app_).size();

    const std::size_t beforeUnlock = count(facts.roomReports, "track");
    bool unlocked = false;
    for (int attempt = 0; attempt < 3 && !unlocked; ++attempt) {
      desktop_->unlock(*app_, *main_, ownerPassword);
      unlocked = waitUntil(
          [&] {
            auto shot = desktop_->capture(*app_, *main_);
            return shot && coverShare(*shot) < 0.1;
          },
          5s);
    }
    if (!unlocked) return fail("the owner's password did not take the cover away"), false;
    waitUntil([&] { return collect(), tracksMuted(beforeUnlock, false).size() == 2; }, 10s);
    facts.restoredAtUnlock = tracksMuted(beforeUnlock, false);
    waitUntil([&] { return consoleTracks() == std::set<std::string>{"audio live", "video live"}; }, 10s);
    facts.consoleAfterUnlock = consoleTracks();
    console("end-capture");  // the rest of the run has only the room's call
    facts.afterUnlock = shoot("");
    return true;
  }

  // The console's tracks as "device muted" or "device live".
  std::set<std::string> consoleTracks() {
    std::set<std::string> states;
    auto answer = console("console-tracks");
    if (!answer || !answer->contains("tracks")) return states;
    for (const auto& each : answer->at("tracks").as_array()) {
      const auto& track = each.as_object();
      states.insert(text(track, "device") + (boolOf(track, "muted") ? " muted" : " live"));
    }
    return states;
  }

  bool signInPopup() {
    const std::size_t rooms = count(facts.roomReports, "room");
    const std::size_t signIns = count(facts.roomReports, "account-signin");
    roomAnswer("popup");
    if (!waitUntil([&] { return collect(), count(facts.roomReports, "account-signin") > signIns; }, 20s)) {
      return fail("the pop-up did not reach the account sign-in"), false;
    }
    const auto signIn = ofKind(facts.roomReports, "account-signin").back();
    auto number = [&](const char* key) {
      return signIn.contains(key) ? static_cast<int>(signIn.at(key).to_number<double>()) : 0;
    };
    facts.popupPageSize = {number("width"), number("height")};
    std::this_thread::sleep_for(500ms);
    const auto windows = desktop_->windowsOf(*app_);
    if (windows.size() == 2) {
      facts.main = windows[0];
      facts.popup = windows[1];
      facts.popupShot = desktop_->capture(*app_, windows[1]);
      if (facts.popupShot) facts.popupShot->savePng(outputFolder / "admin-pane-popup.png");
    }
    facts.popupClosedItself = waitUntil([&] { return desktop_->windowsOf(*app_).size() == 1; }, 20s);
    waitUntil([&] { return collect(), count(facts.roomReports, "room") > rooms; }, 20s);
    const auto loads = ofKind(facts.roomReports, "room");
    facts.roomSignedInAfterPopup = loads.size() > rooms && boolOf(loads.back(), "signedIn");
    // The reloaded room starts its call again.
    waitUntil([&] { return collect(), text(ofKind(facts.roomReports, "call").back(), "state") == "live"; }, 20s);
    return true;
  }

  void closeQuestion() {
    // The engine tells the app of the call's devices a moment after the page has them.
    std::this_thread::sleep_for(1500ms);
    desktop_->close(*app_, *main_);
    const std::string title = "Your camera or microphone is on in the console";
    std::vector<AccessibleNode> tree;
    facts.questionShown = waitUntil(
        [&] {
          tree = accessibilityTree(app_->pid(), app_->folder());
          return treeNames(tree, title);
        },
        15s);
    facts.questionTree = describeTree(tree);
    if (XDesktop* x = desktop_->x11()) {
      // The sheet takes the key.
      for (const auto& window : desktop_->windowsOf(*app_)) {
        if (window.id != main_->id) x->focus(window.id);
      }
      x->pressKey(XK_Escape);
    } else if (auto cancel = findWithin(tree, 0, "button", "Cancel")) {
      // No key events without a seat: the user chooses the sheet's Cancel.
      pressAccessible(app_->pid(), app_->folder(), *cancel, tree[*cancel]);
    }
    waitUntil(
        [&] {
          tree = accessibilityTree(app_->pid(), app_->folder());
          return !treeNames(tree, title);
        },
        10s);
    facts.mainWindowKept = app_->running() && desktop_->mainWindowOf(*app_).has_value();
    if (auto answer = roomAnswer("tracks"); answer && answer->contains("tracks")) {
      const auto& tracks = answer->at("tracks").as_array();
      facts.callKeptAfterCancel = tracks.size() == 2 && std::all_of(tracks.begin(), tracks.end(), [](const auto& t) {
                                    return boolOf(t.as_object(), "live") && !boolOf(t.as_object(), "muted");
                                  });
    }
  }

  static std::optional<bool> aliveOf(const boost::json::object& answer) {
    const auto* result = answer.if_contains("result");
    if (result == nullptr || !result->is_object()) return std::nullopt;
    const auto* alive = result->as_object().if_contains("alive");
    if (alive == nullptr || !alive->is_bool()) return std::nullopt;
    return alive->as_bool();
  }

  void crash(const std::set<pid_t>& pane) {
    for (pid_t each : pane) kill(each, SIGKILL);
    waitUntil([&] { return app_->logHas(paneEndedLine); }, 10s);
    facts.afterCrash = shoot("admin-pane-crashed.png");
    facts.endedLines = app_->logCount(paneEndedLine);
    if (auto answer = console("status")) {
      facts.consoleAnsweredAfterCrash = text(*answer, "outcome") == "reply";
      facts.aliveAfterCrash = aliveOf(*answer);
    }
    const std::size_t calls = count(facts.roomReports, "call");
    console("show");
    waitUntil([&] { return collect(), count(facts.roomReports, "call") > calls; }, 30s);
    facts.afterCrashShow = shoot("");
    if (auto answer = console("status")) facts.aliveAfterCrashShow = aliveOf(*answer);
  }

  // The pane closed (no call runs, so quitting asks nothing), the app ended
  // and started again at 125 %: the pane's sign-in is still there, the
  // console's cookie is not.
  void restart() {
    console("close");
    app_->stop();
    app_->setPreferences(
        {{"qlm.lockAfterMinutes", PlistValue(std::int64_t{1})}, {"qlm.textSize", PlistValue(std::int64_t{125})}});
    const std::size_t rooms = count(facts.roomReports, "room");
    if (!startApp() || !waitForConsole(2)) return;
    facts.consoleCookieAfterRestart = boolOf(ofKind(facts.reports, "console").back(), "hadCookie");
    main_ = desktop_->mainWindowOf(*app_);
    if (!main_ || !console("show")) return;
    if (!waitUntil([&] { return collect(), count(facts.roomReports, "room") > rooms; }, 30s)) return;
    facts.roomSignedInAfterRestart = boolOf(ofKind(facts.roomReports, "room").back(), "signedIn");
    waitUntil([&] { return collect(), text(ofKind(facts.roomReports, "call").back(), "state") == "live"; }, 20s);
    facts.at125 = shoot("admin-pane-125.png");
    // The folders Quellmoor Uninstaller removes: <XDG data>/<bundle id> and <XDG cache>/<bundle id>.
    const char* home = std::getenv("HOME");
    const fs::path cache = std::getenv("XDG_CACHE_HOME") != nullptr ? fs::path(std::getenv("XDG_CACHE_HOME"))
                                                                    : fs::path(home != nullptr ? home : "") / ".cache";
    facts.storeInDataFolder = fs::exists(app_->folder() / "data" / bundleId() / "web-data" / "cookies.sqlite");
    facts.cacheInCacheFolder = fs::is_directory(cache / bundleId() / "web-cache");
  }

  PortTurn siteTurn_{turnLimit};
  PortTurn roomsTurn_{turnLimit, roomsPort};
  SessionBus bus_;
  std::unique_ptr<AppDesktop> desktop_ = AppDesktop::ofSession();
  std::optional<DemoPortal> portal_;
  std::optional<AppRun> app_;
  std::optional<AppWindow> main_;
};

// One PaneRun serves all cases, which only read its facts. `run` stays null when problem() has a
// reason, and SetUp skips before it is touched.
class PortalAppPane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!problem().empty()) return;
    run = new PaneRun();
    run->run();
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    if (auto why = problem(); !why.empty()) GTEST_SKIP() << why;
    // A run that was broken off fails here, before a case reads facts that were never filled.
    ASSERT_EQ(run->facts.failure, "");
  }
  static const PaneRunFacts& facts() { return run->facts; }
  static std::string seen() {
    return "page reports:\n" + describe(facts().reports) + "room reports:\n" + describe(facts().roomReports) +
           "app log:\n" + lines(facts().log);
  }
  static PaneRun* run;
};
PaneRun* PortalAppPane::run = nullptr;

TEST_F(PortalAppPane, ThePaneShowsTheRoomExactlyInTheConsolesBoxAtEachZoom) {
  struct Row {
    const std::optional<PaneShot>& shot;
    double zoom;
    const char* why;
  };
  const Row rows[] = {
      {facts().at100, 1.0, "at 100 %"},
      {facts().at125, 1.25, "at 125 %, after a restart with that text size"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(row.shot.has_value()) << row.why << "\n" << seen();
    const auto box = boxInside(row.shot->frame, row.zoom);
    ASSERT_TRUE(box.has_value()) << row.why << ": the console's frame is not on the screen";
    ASSERT_TRUE(row.shot->pane.has_value()) << row.why << ": no pane on the screen";
    const Box& pane = *row.shot->pane;
    for (const auto& [got, want, edge] :
         {std::tuple{pane.left, box->left, "left"}, std::tuple{pane.top, box->top, "top"},
          std::tuple{pane.right, box->right, "right"}, std::tuple{pane.bottom, box->bottom, "bottom"}}) {
      // One pixel of difference is allowed for rounding at each edge.
      EXPECT_LE(std::abs(got - want), 1) << row.why << ": the pane's " << edge << " edge; pane " << pane << ", box "
                                         << *box;
    }
    // Pane and box edges could agree with a hole in the middle, so 97 % of the area must be red.
    EXPECT_GE(row.shot->red, static_cast<long>(0.97 * pane.width() * pane.height()))
        << row.why << ": the room fills the pane";
    // The limit is a line one pixel wide round the box: for 400 by 200 that is 2 * (400 + 200) =
    // 1200 pixels.
    EXPECT_LE(row.shot->blue, 2L * (box->width() + box->height())) << row.why << ": at most an edge of the box shows";
    // The console's box is 320 page pixels wide, which makes 400 at 125 %.
    EXPECT_EQ(box->width(), std::lround(320 * row.zoom)) << row.why << ": the box at its zoom";
  }
  EXPECT_TRUE(fs::is_regular_file(outputFolder / "admin-pane-100.png"));
  EXPECT_TRUE(fs::is_regular_file(outputFolder / "admin-pane-125.png"));
}

TEST_F(PortalAppPane, TheRoomsCallGoesLiveWithTheEnginesStandInDevices) {
  EXPECT_EQ(facts().callState, "live") << seen();
  EXPECT_GE(facts().paneProcesses, 1u) << "the pane runs in web processes of its own";
}

TEST_F(PortalAppPane, BodiesTheStrictReaderRefusesNeverReachThePane) {
  // One entry per body, in the order of the message below. The whole list is compared, so a
  // missing answer fails as well as a different one.
  const std::vector<std::string> refused(6, "error refused");
  EXPECT_EQ(facts().refusedOutcomes, refused)
      << "v 2, an extra key, a boolean x, a room off the Doxy domain, no JSON, an object\n"
      << seen();
  EXPECT_EQ(facts().roomLoadsAfterRefused, facts().roomLoadsBeforeRefused) << "no load of the room";
  // Each optional is checked before the next lines look into it.
  ASSERT_TRUE(facts().afterRefused && facts().at100 && facts().afterRefused->pane && facts().at100->pane);
  EXPECT_EQ(facts().afterRefused->pane->left, facts().at100->pane->left) << "the pane did not move";
  EXPECT_EQ(facts().afterRefused->pane->top, facts().at100->pane->top) << "the pane did not move";
}

TEST_F(PortalAppPane, ABoxPastTheWindowShowsNothingAndTheNextShowPlacesThePaneWithoutAReload) {
  // The rows below index up to 4, so a shorter list has to stop the case here.
  ASSERT_EQ(facts().hugeOutcomes.size(), 5u) << seen();
  struct Row {
    std::size_t index;
    bool refused;
    const char* why;
  };
  const Row rows[] = {
      {0, true, "a width of 1e400 is no finite number"},
      {1, true, "-1e308 and 1e308 are past the largest coordinate"},
      {2, true, "1e15 too"},
      {3, false, "99999 is a coordinate, past the window's content"},
      {4, false, "a box far above the page"},
  };
  for (const Row& row : rows) {
    // The first three must be refused and the last two must not be: those are valid boxes that
    // merely lie out of view.
    EXPECT_EQ(facts().hugeOutcomes[row.index] == "error refused", row.refused)
        << row.why << ": " << facts().hugeOutcomes[row.index];
  }
  ASSERT_TRUE(facts().afterHuge.has_value());
  EXPECT_EQ(facts().afterHuge->red, 0) << "nothing of the pane over the console";
  ASSERT_TRUE(facts().shownAgain && facts().shownAgain->pane && facts().at100->pane);
  EXPECT_EQ(facts().shownAgain->pane->left, facts().at100->pane->left);
  EXPECT_EQ(facts().shownAgain->pane->top, facts().at100->pane->top);
  EXPECT_EQ(facts().roomLoadsAfterShowAgain, facts().roomLoadsBeforeShowAgain) << "the same room is not loaded again";
}

TEST_F(PortalAppPane, TheLocksMuteTheCallAndTheUnlockTurnsItBackOn) {
  const std::set<std::string> both{"audio", "video"};
  EXPECT_EQ(facts().mutedAtScreenLock, both) << "the screen lock mutes the live camera and microphone\n" << seen();
  EXPECT_GT(facts().coverAtAwayLock, 0.6) << "the away lock's cover is up";
  EXPECT_TRUE(facts().mutedUnderCover) << "nothing is turned on while the cover is up\n" << seen();
  EXPECT_EQ(facts().restoredAtUnlock, both) << "the unlock turns both on again\n" << seen();
  ASSERT_TRUE(facts().afterUnlock.has_value());
  EXPECT_GT(facts().afterUnlock->red, 1000) << "the pane is back over the console";
}

// The console starts its camera and microphone while the screen is locked:
// the app mutes them at once, they stay muted under the away lock's cover,
// and, as the hold took them, the unlock turns them on.
TEST_F(PortalAppPane, DevicesTheConsoleStartsWhileHeldAreMutedAtOnce) {
  const std::set<std::string> muted{"audio muted", "video muted"};
  ASSERT_EQ(facts().consoleCaptureAtScreenLock, "capture") << seen();
  EXPECT_EQ(facts().consoleAtScreenLock, muted) << "started under the locked screen\n" << seen();
  EXPECT_EQ(facts().consoleUnderCover, muted) << "under the cover\n" << seen();
  EXPECT_EQ(facts().consoleAfterUnlock, (std::set<std::string>{"audio live", "video live"})) << seen();
}

TEST_F(PortalAppPane, APopUpAskedForUnderTheCoverMakesNoWindow) {
  // Compared as an optional, so a room that never answered fails here too.
  EXPECT_EQ(facts().popupOpenedWhileLocked, std::optional<bool>(false)) << seen();
  EXPECT_EQ(facts().windowsWhileLocked, 1u);
}

TEST_F(PortalAppPane, TheSignInPopUpOpensAtItsSizeOnTheMainWindowAndHandsTheRoomBack) {
  ASSERT_TRUE(facts().popup && facts().main) << "no second window of the app\n" << seen();
  const auto& popup = *facts().popup;
  // 200 wide is below the smallest width; 560 high is within the range. The
  // page reads its own size, the desktop the window's.
  EXPECT_EQ(facts().popupPageSize, (std::pair{360, 560})) << seen();
  if (facts().wayland) {
    EXPECT_EQ(popup.width, 360) << "the window is as wide as its page";
    EXPECT_GT(popup.height, 560) << "the title bar GTK draws stands above the page";
  } else {
    EXPECT_EQ(std::pair(popup.width, popup.height), (std::pair{360, 560})) << "the window is all page";
  }
  ASSERT_TRUE(facts().popupShot.has_value());
  EXPECT_GT(facts().popupShot->shareOf(255, 255, 0), 0.5) << "the account sign-in page is in the pop-up";
  EXPECT_TRUE(fs::is_regular_file(outputFolder / "admin-pane-popup.png"));
  EXPECT_TRUE(facts().popupClosedItself) << "back on the room, the pop-up closes by itself";
  EXPECT_TRUE(facts().roomSignedInAfterPopup) << "the pane loaded its room again, signed in\n" << seen();
}

TEST_F(PortalAppPane, TheSignInPopUpBelongsToTheMainWindow) {
  if (facts().wayland)
    GTEST_SKIP() << x11Only("WM_TRANSIENT_FOR; the tree does not tell which window a window belongs to");
  ASSERT_TRUE(facts().popup && facts().main) << "no second window of the app\n" << seen();
  // GTK 4 places no window itself: the window manager centres it on the one it belongs to.
  EXPECT_EQ(facts().popup->transientFor, facts().main->id) << "the pop-up belongs to the main window";
}

TEST_F(PortalAppPane, ClosingTheWindowDuringTheCallAsksAndCancellingKeepsTheCall) {
  EXPECT_TRUE(facts().questionShown) << facts().questionTree;
  EXPECT_TRUE(facts().mainWindowKept);
  EXPECT_TRUE(facts().callKeptAfterCancel) << seen();
}

TEST_F(PortalAppPane, ACrashedPaneProcessIsLoggedOnceAndShowsNothingUntilTheNextShow) {
  EXPECT_EQ(facts().endedLines, 1u) << seen();
  ASSERT_TRUE(facts().afterCrash && facts().afterCrashShow);
  EXPECT_EQ(facts().afterCrash->red, 0) << "nothing of the pane over the console";
  EXPECT_GT(facts().afterCrash->blue, 1000) << "the console's box is there";
  EXPECT_EQ(facts().consoleAnsweredAfterCrash, std::optional<bool>(true)) << "the console still works\n" << seen();
  EXPECT_EQ(facts().aliveAfterCrash, std::optional<bool>(false)) << "no room runs after the crash\n" << seen();
  EXPECT_EQ(facts().aliveAfterCrashShow, std::optional<bool>(true)) << "the show brought the room back\n" << seen();
  ASSERT_TRUE(facts().afterCrashShow->pane.has_value()) << "the next show brings the room back";
  EXPECT_EQ(facts().afterCrashShow->pane->left, facts().at100->pane->left);
}

TEST_F(PortalAppPane, ThePanesSignInSurvivesARestartAndTheConsolesCookieDoesNot) {
  // The first "no" shows that the run began without the cookie, so the second one means it was not
  // kept over the restart.
  EXPECT_EQ(facts().consoleCookieFirstRun, std::optional<bool>(false));
  EXPECT_EQ(facts().consoleCookieAfterRestart, std::optional<bool>(false)) << "the console's store is ephemeral";
  // This is the sign-in made through the pop-up, before the pane's processes were killed and the
  // app was stopped.
  EXPECT_EQ(facts().roomSignedInAfterRestart, std::optional<bool>(true)) << "the pane's store is kept\n" << seen();
  EXPECT_TRUE(facts().storeInDataFolder) << "the pane's cookies lie in the app's XDG data folder";
  EXPECT_TRUE(facts().cacheInCacheFolder) << "its cache in the app's XDG cache folder";
}

}  // namespace
}  // namespace qlm::e2e
