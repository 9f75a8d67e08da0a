#pragma once
// A real GTK application and Linux platform for one test, on the display and
// session bus that scripts/test-session provides.
#include "portal/platform/linux/linux_platform.hpp"
#include "portal/platform/linux/tests/page_server.hpp"
#include "portal/platform/linux/tests/session_connection.hpp"
#include "portal/platform/ui_delegate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::gtk::test {

// Runs the main context until `done` holds or `seconds` pass; whether it held.
bool spinUntil(const std::function<bool()>& done, double seconds = 5.0);
// Runs the main context for `seconds`, whatever happens.
void spinFor(double seconds);
// Why a case that needs X11 (real input events, the X server's pixels, the
// keyboard focus a seat gives) cannot run here: "" on X11.
std::string x11Only(const char* what);
// The window's middle pixel as the X server shows it, 0xRRGGBB; none off X11.
std::optional<unsigned long> middlePixel(GtkWindow* window);

// Keys as the X server delivers them (XTest) to the window with the input
// focus; `modifiers` are GDK's masks (Shift, Control, Alt), held around the key.
struct KeyStroke {
  unsigned keyval = 0;
  unsigned modifiers = 0;
};
// False when the display is not X11 or has no XTest.
bool sendKeys(const std::vector<KeyStroke>& keys);
// Gives a shown window the X input focus, as a window manager does when a
// window is presented (the test display runs none); false off X11.
bool focusWindow(GtkWindow* window);

// A program's standard output while this one's main loop keeps running (it
// answers the session and accessibility buses meanwhile); "" when it cannot start.
std::string outputWhileSpinning(const std::vector<std::string>& arguments);
// The window of this process titled `windowTitle` as assistive technologies
// read it over the accessibility bus: "role|name|checked" lines in tree
// order; with the title "*", every window of this process.
std::vector<std::string> accessibleTree(const std::string& windowTitle);
// The accessible of that window that holds the focus, "role|name"; empty if none.
std::string accessibleFocus(const std::string& windowTitle);

// The contrast ratio (WCAG 2) of a widget's text on its background, read
// from its window's pixels as the X server holds them: the background is the
// commonest colour in the widget's box, the text the pixel farthest from it
// in luminance. None off X11 or while the widget is not drawn.
std::optional<double> textContrast(GtkWidget* widget);

// A UI delegate that opens no window and dismisses every page dialog at
// once (alert done, confirm no, prompt and file chooser none); a case's own
// delegate overrides what it looks at.
struct DismissingUi : UiDelegate {
  std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>&, const std::shared_ptr<WebViewConfiguration>&,
                                         const NavigationAction&, const WindowFeatures&) override {
    return nullptr;
  }
  void webViewDidClose(const std::shared_ptr<WebView>&) override {}
  void runAlertPanel(const std::shared_ptr<WebView>&, const std::string&, const FrameInfo&, Once<> done) override {
    done();
  }
  void runConfirmPanel(const std::shared_ptr<WebView>&, const std::string&, const FrameInfo&,
                       Once<bool> done) override {
    done(false);
  }
  void runTextInputPanel(const std::shared_ptr<WebView>&, const std::string&, const std::optional<std::string>&,
                         const FrameInfo&, Once<std::optional<std::string>> done) override {
    done(std::nullopt);
  }
  void runOpenPanel(const std::shared_ptr<WebView>&, const OpenPanelParameters&, const FrameInfo&,
                    Once<FileChoice> done) override {
    done(std::nullopt);
  }
  void pagePrintRequested(const std::shared_ptr<WebView>&) override {}
};

class GtkE2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A window without a page, enough for sheets, covers and state.
  std::shared_ptr<GtkPortalWindow> makeWindow(const std::string& title = "Test window");
  // A web view that lets every load through, with `ui` as its UI delegate, in
  // a window of `contentSize` at the front. TearDown closes it before the
  // platform goes.
  void openPage(Size contentSize, std::shared_ptr<UiDelegate> ui = nullptr);

  GtkApplication* application = nullptr;
  std::unique_ptr<LinuxPlatform> platform;
  // The bridge extension's folder, for tests of what it reports; set before SetUp.
  std::string extensionDirectory;
  // Changes to the platform's options (a preferences file, the app's files); set before SetUp.
  std::function<void(LinuxPlatformOptions&)> adjustOptions;
  // What openPage made.
  std::shared_ptr<WebViewConfiguration> configuration;
  std::shared_ptr<WebView> view;
  std::shared_ptr<AllowingNavigation> navigation;
  std::shared_ptr<Window> pageWindow;
};

}  // namespace qlm::gtk::test
