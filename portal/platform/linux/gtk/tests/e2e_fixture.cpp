#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"

#include "portal/platform/linux/gtk/portal_gtk_application.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qlm::gtk::test {

std::string x11Only(const char* what) {
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") == nullptr) return {};
  return std::string("X11-only (a Wayland session): ") + what;
}

// Checks the condition before the deadline, so something already true succeeds even with zero
// seconds. The iteration doesn't block, and the 1 ms sleep keeps the loop from using a whole
// processor. The clock counts microseconds: 0.01 s becomes 10000.
bool spinUntil(const std::function<bool()>& done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void spinFor(double seconds) {
  spinUntil([] { return false; }, seconds);
}

std::optional<unsigned long> middlePixel(GtkWindow* window) {
  GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  // GTK 4.18 deprecates its X11 calls; the test reads the X server's own pixels.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, xid, &attributes) == 0) return std::nullopt;
  XImage* image = XGetImage(display, xid, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

void GtkE2eTest::SetUp() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display: run under scripts/test-session";
  }
  static int count = 0;
  const std::string id = "org.quellmoor.e2e.p" + std::to_string(getpid()) + "n" + std::to_string(++count);
  application = newPortalGtkApplication(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, &error));
  LinuxPlatformOptions options;
  options.applicationId = id;
  options.pamService = QLM_TEST_PAM_SERVICE;
  options.unlockCheck.program = QLM_TEST_UNLOCK_CHECK;
  options.usePreferencesFile = false;
  options.webExtensionDirectory = extensionDirectory;
  if (adjustOptions) adjustOptions(options);
  platform = std::make_unique<LinuxPlatform>(application, options);
}

void GtkE2eTest::TearDown() {
  if (pageWindow) pageWindow->close();
  pageWindow.reset();
  view.reset();  // before the engine they belong to
  configuration.reset();
  platform.reset();
  // Null when SetUp skipped for want of a display. Otherwise the short spin lets work still queued
  // by the closing windows run before the application is released.
  if (application != nullptr) {
    spinFor(0.01);
    g_object_unref(application);
  }
}

// Waits up to the default five seconds for the window to be mapped, but returns it either way.
std::shared_ptr<GtkPortalWindow> GtkE2eTest::makeWindow(const std::string& title) {
  WindowSpec windowSpec;
  windowSpec.title = title;
  windowSpec.contentSize = {400, 300};
  auto window = std::dynamic_pointer_cast<GtkPortalWindow>(platform->windowSystem().makeWindow(windowSpec, nullptr));
  window->makeKeyAndOrderFront();
  spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow())); });
  return window;
}

// Sets the delegates before the window is shown and before the caller loads anything, so the first
// navigation already meets them. Fills the fixture's members, so it is meant for one page per
// test.
void GtkE2eTest::openPage(Size contentSize, std::shared_ptr<UiDelegate> ui) {
  configuration = platform->webEngine().makeConfiguration(WebViewSettings{});
  view = platform->webEngine().makeWebView(*configuration);
  navigation = std::make_shared<AllowingNavigation>();
  view->setNavigationDelegate(navigation);
  if (ui) view->setUiDelegate(ui);
  WindowSpec windowSpec;
  windowSpec.title = "Page";
  windowSpec.contentSize = contentSize;
  pageWindow = platform->windowSystem().makeWindow(windowSpec, view);
  pageWindow->makeKeyAndOrderFront();
}

}  // namespace qlm::gtk::test
