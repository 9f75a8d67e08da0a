// The page as a screen reader reaches it: the real program against the demo
// portal, with the engine's sandbox on, read from the session's AT-SPI
// registry by a separate process. The page's controls must sit under their
// window's web view, and pressing one through its AT-SPI action must act as
// a click does: the page's own report says so. The same in a child window
// and, in the admin app, in the video pane over the console.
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
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

namespace qlm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path outputFolder = QLM_E2E_OUTPUT_DIR;
constexpr auto turnLimit = 300s;

bool isAdmin() { return buildFlavor().id == "admin"; }
std::string prefixed(const std::string& name) { return std::string(buildFlavor().id) + "-" + name; }

std::string problem() {
  if (auto why = AppDesktop::ofSession()->problem(); !why.empty()) return why;
  // The web process builds the page's tree on the accessibility bus; the toolkit
  // hangs it under the web view only from GTK 4.14 on (before, its parent is null).
  if (gtk_get_major_version() == 4 && gtk_get_minor_version() < 14) {
    return "GTK 4." + std::to_string(gtk_get_minor_version()) +
           " cannot adopt the web process's accessible tree (GTK 4.14 can): a screen reader finds an empty web view";
  }
  return {};
}

// A button of a page, found under window `window` of the tree (0 the first).
struct Found {
  std::vector<AccessibleNode> tree;
  std::optional<std::size_t> button;
};

Found findButton(AppRun& app, std::size_t window, const std::string& name, std::chrono::milliseconds limit) {
  Found found;
  waitUntil(
      [&] {
        found.tree = accessibilityTree(app.pid(), app.folder());
        const auto windows = windowsOf(found.tree);
        found.button = windows.size() > window ? findWithin(found.tree, windows[window], "button", name) : std::nullopt;
        return found.button.has_value();
      },
      limit);
  return found;
}

// The button is the page's own: inside a document of the engine, inside the window.
bool underTheWebView(const Found& found) {
  const auto roles = rolesAbove(found.tree, *found.button);
  return roles.size() > 2 && roles[0] == "application" && roles[1] == "frame" &&
         std::find(roles.begin(), roles.end(), "document web") != roles.end();
}

std::optional<boost::json::object> reportWhere(const std::vector<boost::json::object>& reports,
                                               const std::function<bool(const boost::json::object&)>& wanted) {
  for (const auto& report : reports) {
    if (wanted(report)) return report;
  }
  return std::nullopt;
}

class PortalAppAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = problem(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(siteTurn_.held()) << "no turn on port 8443: another run of this suite did not end";
  }
  PortTurn siteTurn_{turnLimit};
};

TEST_F(PortalAppAccess, APressThroughTheTreeActsInTheMainWindowAndInAChildWindow) {
  auto portal = DemoPortal::start(practicePort, {});
  ASSERT_TRUE(portal.has_value());
  AppRun app(outputFolder / prefixed("access"));
  ASSERT_TRUE(app.start());
  const std::string home = buildFlavor().homePath;
  const std::string childPage = isAdmin() ? "/admin?tab=schedule" : "/portal?tab=journal";

  // The main window's page: its button opens an app page in a child window.
  Found top = findButton(app, 0, "window.open an app page", 30s);
  ASSERT_TRUE(top.button.has_value()) << "no page button under the main window\n" << describeTree(top.tree);
  EXPECT_TRUE(underTheWebView(top)) << describeTree(top.tree);
  ASSERT_TRUE(pressAccessible(app.pid(), app.folder(), *top.button, top.tree[*top.button])) << describeTree(top.tree);
  auto opened = [&](const boost::json::object& report) {
    return text(report, "kind") == "open" && text(report, "page") == home && report.contains("opened") &&
           report.at("opened").as_bool();
  };
  EXPECT_TRUE(waitUntil([&] { return reportWhere(portal->reports(), opened).has_value(); }, 20s))
      << describe(portal->reports());

  // The child window's page, under the second window.
  Found child = findButton(app, 1, "Badge 3", 30s);
  ASSERT_TRUE(child.button.has_value()) << "no page button under the child window\n" << describeTree(child.tree);
  EXPECT_TRUE(underTheWebView(child)) << describeTree(child.tree);
  ASSERT_TRUE(pressAccessible(app.pid(), app.folder(), *child.button, child.tree[*child.button]))
      << describeTree(child.tree);
  auto badge = [&](const boost::json::object& report) {
    return text(report, "label") == "Badge 3" && text(report, "page") == childPage;
  };
  EXPECT_TRUE(waitUntil([&] { return reportWhere(portal->reports(), badge).has_value(); }, 20s))
      << "the child window's page reports the press\n"
      << describe(portal->reports());
  app.stop();
  portal->stop();
}

// The pane's room is a page of its own web view, drawn over the console's box:
// a screen reader finds its controls under the main window too.
TEST_F(PortalAppAccess, APressThroughTheTreeActsInTheVideoPane) {
  if (!isAdmin()) GTEST_SKIP() << "the pane is the admin app's";
  PortTurn roomsTurn(turnLimit, roomsPort);
  ASSERT_TRUE(roomsTurn.held()) << "no turn on port 443: another run of this suite did not end";
  auto portal = DemoPortal::start(practicePort, {}, true);
  ASSERT_TRUE(portal.has_value());
  AppRun app(outputFolder / prefixed("access-pane"));
  app.useProgram(QLM_E2E_MOCK_CAPTURE_APP);
  ASSERT_TRUE(app.start());

  Found show = findButton(app, 0, "Show the room", 30s);
  ASSERT_TRUE(show.button.has_value()) << "no console button under the main window\n" << describeTree(show.tree);
  ASSERT_TRUE(pressAccessible(app.pid(), app.folder(), *show.button, show.tree[*show.button]))
      << describeTree(show.tree);

  Found call = findButton(app, 0, "Start camera and microphone", 30s);
  ASSERT_TRUE(call.button.has_value()) << "no room button under the main window\n" << describeTree(call.tree);
  EXPECT_TRUE(underTheWebView(call)) << describeTree(call.tree);
  ASSERT_TRUE(pressAccessible(app.pid(), app.folder(), *call.button, call.tree[*call.button]))
      << describeTree(call.tree);
  auto called = [](const boost::json::object& report) { return text(report, "kind") == "call"; };
  ASSERT_TRUE(waitUntil([&] { return reportWhere(portal->roomReports(), called).has_value(); }, 20s))
      << "the room reports the press\n"
      << describe(portal->roomReports());
  EXPECT_EQ(text(*reportWhere(portal->roomReports(), called), "state"), "live") << describe(portal->roomReports());
  app.stop();
  portal->stop();
}

// Under the lock cover the page is hidden, and a screen reader finds only the
// cover: no control of the page to read or press, until the owner unlocks.
TEST_F(PortalAppAccess, UnderTheLockCoverTheTreeHoldsNoControlOfThePage) {
  auto desktop = AppDesktop::ofSession();
  SessionBus bus;
  ASSERT_TRUE(bus.ownScreenSaver()) << "the screen saver's name is taken on this bus";
  auto portal = DemoPortal::start(practicePort, {});
  ASSERT_TRUE(portal.has_value());
  constexpr const char* ownerPassword = "quietharbor42";
  AppRun app(outputFolder / prefixed("access-lock"), {{"qlm.lockAfterMinutes", PlistValue(std::int64_t{1})}});
  app.acceptPassword(ownerPassword);
  // What hides the page under the cover is the toolkit's, in the app's own
  // process: the run without the engine's sandbox still shows it.
  ASSERT_TRUE(app.start(app.unlockEnvironment()));
  Found before = findButton(app, 0, "Badge 3", 30s);
  ASSERT_TRUE(before.button.has_value()) << describeTree(before.tree);
  auto window = desktop->mainWindowOf(app);
  ASSERT_TRUE(window.has_value());
  if (XDesktop* x = desktop->x11()) x->focus(window->id);

  bus.screenSaverActive(true);
  std::this_thread::sleep_for(61s);  // the lock time itself: one minute, the shortest choice
  bus.screenSaverActive(false);
  Found cover = findButton(app, 0, std::string(lockCoverButtonTitle), 15s);
  ASSERT_TRUE(cover.button.has_value()) << "the cover's button is under the window\n" << describeTree(cover.tree);
  const auto windows = windowsOf(cover.tree);
  EXPECT_FALSE(findWithin(cover.tree, windows[0], "document web", "Quellmoor Portal").has_value() ||
               findWithin(cover.tree, windows[0], "document web", "Provider Console").has_value() ||
               findWithin(cover.tree, windows[0], "button", "Badge 3").has_value())
      << "the page is out of the tree under the cover\n"
      << describeTree(cover.tree);
  // The control found before the lock: whatever is at its place now is not it.
  EXPECT_FALSE(pressAccessible(app.pid(), app.folder(), *before.button, before.tree[*before.button]));
  auto badge = [](const boost::json::object& report) { return text(report, "label") == "Badge 3"; };
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(reportWhere(portal->reports(), badge).has_value()) << describe(portal->reports());

  desktop->unlock(app, *window, ownerPassword);
  Found after = findButton(app, 0, "Badge 3", 20s);
  ASSERT_TRUE(after.button.has_value()) << "the page is back after the unlock\n" << describeTree(after.tree);
  ASSERT_TRUE(pressAccessible(app.pid(), app.folder(), *after.button, after.tree[*after.button]));
  EXPECT_TRUE(waitUntil([&] { return reportWhere(portal->reports(), badge).has_value(); }, 20s))
      << describe(portal->reports());
  app.stop();
  portal->stop();
}

}  // namespace
}  // namespace qlm::e2e
