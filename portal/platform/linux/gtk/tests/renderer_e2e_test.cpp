// Under software rendering the program hides the EGL drivers from the engine
// while it makes its first view (main.cpp): the engine must drop that
// variable once the view exists, since its web process renders with GL, and
// the page's pixels must still reach the window through shared memory.
// One test per process: the engine probes GL once, at its first view.
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"
#include "portal/platform/linux/gtk/tests/page_server.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

namespace qlm::gtk::test {
namespace {

constexpr const char* vendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

class HiddenDriversE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    if (g_getenv(vendors) != nullptr) GTEST_SKIP() << vendors << " is set by the caller";
    g_setenv(vendors, "/dev/null", TRUE);
    adjustOptions = [](LinuxPlatformOptions& options) { options.firstViewOnlyVariables = {vendors}; };
    GtkE2eTest::SetUp();
  }
  void TearDown() override {
    GtkE2eTest::TearDown();
    g_unsetenv(vendors);
  }

  // The window's middle pixel as the X server shows it, 0xRRGGBB.
  std::optional<unsigned long> middlePixel() {
    auto* window = dynamic_cast<GtkPortalWindow*>(pageWindow.get());
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window->gtkWindow())) : nullptr;
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const ::Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xid, &attributes) == 0) return std::nullopt;
    XImage* image = XGetImage(display, xid, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
};

TEST_F(HiddenDriversE2e, TheWebProcessFindsTheDriversAndThePageReachesTheWindow) {
  openPage({400, 300});
  EXPECT_EQ(g_getenv(vendors), nullptr) << "dropped once the first view exists";
  view->load(*Url::parse("about:blank"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0 || navigation->failure; }, 15.0));
  ASSERT_FALSE(navigation->failure) << "a web process without drivers does not load";
  view->callAsyncJavaScript("document.documentElement.style.background = 'rgb(0, 192, 0)'; document.title = 'painted';",
                            {});
  ASSERT_TRUE(spinUntil([&] { return view->title() == "painted"; }, 10.0)) << "the page's script runs";
  EXPECT_TRUE(spinUntil([&] { return middlePixel() == 0x00C000UL; }, 10.0))
      << "the page's colour shows in the window, got " << std::hex << middlePixel().value_or(0);
}

}  // namespace
}  // namespace qlm::gtk::test
