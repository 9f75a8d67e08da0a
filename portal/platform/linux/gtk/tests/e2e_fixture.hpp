#pragma once
// A real GTK application and Linux platform for one test, on the display and
// session bus that scripts/test-session provides.
#include "portal/platform/linux/gtk/linux_platform.hpp"
#include "portal/platform/linux/gtk/tests/page_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
