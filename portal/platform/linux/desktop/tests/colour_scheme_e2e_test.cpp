// The window background follows the desktop's colour scheme while the app
// runs: a stand-in settings portal on the private session bus answers
// "color-scheme" and announces changes; the window's pixels are read back
// from the X server.
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/settings_portal_stand_in.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace qlm::gtk::test {
namespace {

// The desktop's colour scheme as its settings portal holds it: 0 no
// preference, 1 dark, 2 light.
PortalSetting colourScheme(guint32 scheme) {
  return {"org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)};
}

class ColourSchemeE2e : public GtkE2eTest {
 protected:
  // Red of the window's middle pixel, as the X server shows it.
  int middleRed() {
    const auto pixel = middlePixel(window->gtkWindow());
    return pixel ? static_cast<int>((*pixel >> 16) & 0xFF) : -1;
  }

  std::shared_ptr<GtkPortalWindow> window;
};

TEST_F(ColourSchemeE2e, TheBackgroundFollowsTheDesktopsSchemeFromItsPortalOnly) {
  if (auto why = x11Only("the window's pixels read with XGetImage"); !why.empty()) GTEST_SKIP() << why;
  SettingsPortalStandIn portal({colourScheme(2)});
  ASSERT_TRUE(portal.running()) << "the settings portal's name is taken on this bus";
  WindowSpec spec;
  spec.title = "Main";
  spec.contentSize = {400, 300};
  spec.lightBackground = Colour{1, 1, 1, 1};
  spec.darkBackground = Colour{0, 0, 0, 1};
  window = std::dynamic_pointer_cast<GtkPortalWindow>(platform->windowSystem().makeWindow(spec, nullptr));
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return middleRed() == 255; })) << "light at start: the portal prefers light";

  GDBusConnection* impostor = ownSessionConnection();
  ASSERT_NE(impostor, nullptr);
  struct Step {
    bool fromPortal;
    guint32 scheme;
    int red;
    const char* why;
  };
  const Step steps[] = {
      {true, 1, 0, "the desktop turned dark while the app runs"},
      {false, 2, 0, "another program's signal is not the desktop's"},
      {true, 0, 255, "no preference: GTK's own setting, which is not dark here"},
      {true, 1, 0, "dark again"},
      {true, 2, 255, "the desktop prefers light"},
  };
  for (const auto& step : steps) {
    if (step.fromPortal) {
      portal.change(colourScheme(step.scheme));
    } else {
      SettingsPortalStandIn::announce(impostor, colourScheme(step.scheme));
    }
    spinFor(0.3);
    EXPECT_TRUE(spinUntil([&] { return middleRed() == step.red; }, 3.0)) << step.why << ": red " << middleRed();
  }
  g_object_unref(impostor);
  window->close();
}

}  // namespace
}  // namespace qlm::gtk::test
