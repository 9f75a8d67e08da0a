// Windows a page opens on the real engine: the engine knows the width and
// height the page asked for only after the new view exists, so they reach
// the UI delegate before the window is first shown, and the window opens at
// the size the child rule gives (on the 1440 x 900 screen of the test session).
#include "portal/navigation/window_target.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/page_server.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace qlm::gtk::test {
namespace {

// Opens every requested window the way the app does: made at the size the
// rule gives for what is known, resized by it when the features arrive.
struct ChildOpeningUi : DismissingUi {
  explicit ChildOpeningUi(Platform& on) : platform(on) {}

  Size sizeFor(const WindowFeatures& features) const {
    const Size screen = platform.windowSystem().mainScreenVisibleSize().value_or(Size{1440, 900});
    const auto size = childWindowSize(features.width, features.height, screen.width, screen.height);
    return {size.width, size.height};
  }
  std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>&,
                                         const std::shared_ptr<WebViewConfiguration>& c, const NavigationAction&,
                                         const WindowFeatures& features) override {
    auto page = platform.webEngine().makeWebView(*c);
    WindowSpec windowSpec;
    windowSpec.title = "Child";
    windowSpec.contentSize = sizeFor(features);
    auto window = platform.windowSystem().makeWindow(windowSpec, page);
    window->makeKeyAndOrderFront();
    pages.push_back(page);
    windows.push_back(window);
    mappedWhenMade.push_back(gtk_widget_get_mapped(GTK_WIDGET(gtkWindow(windows.size() - 1))) != FALSE);
    return page;
  }
  void webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener, const std::shared_ptr<WebView>& webView,
                                       const WindowFeatures& features) override {
    received.push_back(features);
    openers.push_back(opener);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i] != webView) continue;
      mappedWhenFeaturesCame.push_back(gtk_widget_get_mapped(GTK_WIDGET(gtkWindow(i))) != FALSE);
      windows[i]->setContentSize(sizeFor(features));
    }
  }
  GtkWindow* gtkWindow(std::size_t index) const {
    return std::dynamic_pointer_cast<GtkPortalWindow>(windows[index])->gtkWindow();
  }

  Platform& platform;
  std::vector<std::shared_ptr<WebView>> pages;
  std::vector<std::shared_ptr<Window>> windows;
  std::vector<WindowFeatures> received;
  std::vector<std::shared_ptr<WebView>> openers;
  std::vector<bool> mappedWhenMade;
  std::vector<bool> mappedWhenFeaturesCame;
};

class ChildWindowE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    extensionDirectory = QLM_WEB_EXTENSION_DIR;
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    server = std::make_unique<PageServer>(std::map<std::string, std::string>{
        {"/main", "<!doctype html><body>main</body>"}, {"/child", "<!doctype html><body>child</body>"}});
    ASSERT_GT(server->port(), 0);
    ui = std::make_shared<ChildOpeningUi>(*platform);
    openPage({600, 400}, ui);
    view->load(*Url::parse(site() + "/main"), 10);
    auto* engineView = std::dynamic_pointer_cast<GtkWebView>(view)->view();
    ASSERT_TRUE(spinUntil([&] { return view->url() && !webkit_web_view_is_loading(engineView); }, 20.0))
        << "the page did not load";
  }
  void TearDown() override {
    if (ui) {
      for (auto& each : ui->windows) each->close();
      ui->windows.clear();
      ui->pages.clear();
      ui->openers.clear();
    }
    GtkE2eTest::TearDown();
    server.reset();
  }
  std::string site() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

  std::unique_ptr<PageServer> server;
  std::shared_ptr<ChildOpeningUi> ui;
};

std::string describe(const std::optional<double>& value) {
  return value ? std::to_string(static_cast<int>(*value)) : "none";
}

TEST_F(ChildWindowE2e, AChildOpensAtTheSizeThePageAskedForWithinTheRule) {
  struct Row {
    std::string reason;
    std::string features;  // the third argument of window.open
    // What the engine reports: the request, kept within the screen, or with
    // none the size the window was made with (the rule's default).
    std::optional<double> width;
    std::optional<double> height;
    int contentWidth;
    int contentHeight;
  };
  const std::vector<Row> rows = {
      {"asked for", "width=500,height=400", 500, 400, 500, 400},
      {"nothing asked: the default", "", 1000, 800, 1000, 800},
      {"zero is not a request", "width=0,height=0", 1000, 800, 1000, 800},
      {"too small a width grows to the minimum", "width=300,height=400", 300, 400, 420, 400},
      {"larger than the screen is capped by it", "width=3000,height=5000", 1440, 900, 1440, 900},
      {"one side asked, the other the default", "width=640", 640, 800, 640, 800},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    const std::size_t before = ui->windows.size();
    view->callAsyncJavaScript("window.open('/child', '_blank', features);", {{"features", row.features}});
    ASSERT_TRUE(spinUntil([&] { return ui->received.size() > before; }, 10.0)) << "no features reached the delegate";
    ASSERT_EQ(ui->windows.size(), before + 1);
    EXPECT_FALSE(ui->mappedWhenMade.back()) << "shown before its size was known";
    EXPECT_FALSE(ui->mappedWhenFeaturesCame.back()) << "shown before its size was known";
    EXPECT_EQ(ui->openers.back(), view);
    EXPECT_EQ(describe(ui->received.back().width), describe(row.width));
    EXPECT_EQ(describe(ui->received.back().height), describe(row.height));

    auto* content = std::dynamic_pointer_cast<GtkWebView>(ui->pages.back())->widget();
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(content) && gtk_widget_get_width(content) > 0; }, 10.0))
        << "the child was never shown";
    spinUntil([&] { return gtk_widget_get_width(content) == row.contentWidth; }, 2.0);
    EXPECT_EQ(gtk_widget_get_width(content), row.contentWidth);
    // The page gets its height, the title bar GTK draws on Wayland comes on
    // top of it; only a window taller than the screen is fitted to it whole.
    const int window = gtk_widget_get_height(GTK_WIDGET(ui->gtkWindow(ui->windows.size() - 1)));
    const int titleBar = window - gtk_widget_get_height(content);
    EXPECT_EQ(gtk_widget_get_height(content), std::min(row.contentHeight, 900 - titleBar)) << "title bar " << titleBar;
  }
}

// A window manager's work area, set on the root window as window managers
// with panels set it (EWMH), before the toolkit opens the display.
class FakeWorkArea {
 public:
  explicit FakeWorkArea(const long (&area)[4]) : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    root_ = DefaultRootWindow(display_);
    check_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom workArea = XInternAtom(display_, "_NET_WORKAREA", False);
    auto* checkBytes = reinterpret_cast<unsigned char*>(&check_);
    XChangeProperty(display_, root_, checkAtom, XA_WINDOW, 32, PropModeReplace, checkBytes, 1);
    XChangeProperty(display_, check_, checkAtom, XA_WINDOW, 32, PropModeReplace, checkBytes, 1);
    Atom supported[] = {workArea};
    XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 1);
    long copy[4] = {area[0], area[1], area[2], area[3]};
    XChangeProperty(display_, root_, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(copy),
                    4);
    XSync(display_, False);
  }
  ~FakeWorkArea() {
    if (display_ == nullptr) return;
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA"}) {
      XDeleteProperty(display_, root_, XInternAtom(display_, name, False));
    }
    XDestroyWindow(display_, check_);
    XCloseDisplay(display_);
  }
  FakeWorkArea(const FakeWorkArea&) = delete;
  FakeWorkArea& operator=(const FakeWorkArea&) = delete;
  bool set() const { return display_ != nullptr; }

 private:
  Display* display_;
  ::Window root_ = 0;
  ::Window check_ = 0;
};

class WorkAreaE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under scripts/test-session";
    fake_ = std::make_unique<FakeWorkArea>(panelAtTheBottom);
    ASSERT_TRUE(fake_->set());
    GtkE2eTest::SetUp();
  }
  void TearDown() override {
    GtkE2eTest::TearDown();
    fake_.reset();
  }
  // The 1440 x 900 screen of the test session with a 40-pixel panel at the bottom.
  static constexpr long panelAtTheBottom[4] = {0, 0, 1440, 860};
  std::unique_ptr<FakeWorkArea> fake_;
};

TEST_F(WorkAreaE2e, ChildWindowsAreSizedAgainstTheWorkAreaOfTheMainWindowsMonitor) {
  auto main = makeWindow("Main");
  struct Case {
    std::optional<Size> size;
    const char* why;
  };
  const Case cases[] = {
      {main->screenVisibleSize(), "the opener's monitor, without the panel"},
      {platform->windowSystem().mainScreenVisibleSize(),
       "the main screen: the main window's monitor, without the panel"},
  };
  for (const auto& row : cases) {
    ASSERT_TRUE(row.size.has_value()) << row.why;
    EXPECT_EQ(row.size->width, 1440) << row.why;
    EXPECT_EQ(row.size->height, 860) << row.why;
  }
}

}  // namespace
}  // namespace qlm::gtk::test
