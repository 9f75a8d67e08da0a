// Under software rendering the program hides the EGL drivers from the engine
// while it makes its first view (main.cpp): the engine must drop that
// variable once the view exists, since its web process renders with GL, and
// the page's pixels must still reach the window through shared memory.
// One test per process: the engine probes GL once, at its first view.
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/page_server.hpp"

#include <gtk/gtk.h>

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

  std::optional<unsigned long> pagePixel() {
    auto* window = dynamic_cast<GtkPortalWindow*>(pageWindow.get());
    return middlePixel(window ? window->gtkWindow() : nullptr);
  }
};

TEST_F(HiddenDriversE2e, TheWebProcessFindsTheDriversAndThePageReachesTheWindow) {
  if (auto why = x11Only("the window's pixels read with XGetImage"); !why.empty()) GTEST_SKIP() << why;
  openPage({400, 300});
  EXPECT_EQ(g_getenv(vendors), nullptr) << "dropped once the first view exists";
  view->load(*Url::parse("about:blank"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0 || navigation->failure; }, 15.0));
  ASSERT_FALSE(navigation->failure) << "a web process without drivers does not load";
  view->callAsyncJavaScript("document.documentElement.style.background = 'rgb(0, 192, 0)'; document.title = 'painted';",
                            {});
  ASSERT_TRUE(spinUntil([&] { return view->title() == "painted"; }, 10.0)) << "the page's script runs";
  EXPECT_TRUE(spinUntil([&] { return pagePixel() == 0x00C000UL; }, 10.0))
      << "the page's colour shows in the window, got " << std::hex << pagePixel().value_or(0);
}

}  // namespace
}  // namespace qlm::gtk::test
