// The window background follows the desktop's colour scheme while the app
// runs: a stand-in settings portal on the private session bus answers
// "color-scheme" and announces changes; the window's pixels are read back
// from the X server.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace qlm::gtk::test {
namespace {

constexpr const char* settingsXml = R"XML(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)XML";

// The desktop's settings portal, as xdg-desktop-portal serves it.
class StandInPortal {
 public:
  explicit StandInPortal(guint32 scheme) : scheme_(scheme), connection_(ownSessionConnection()) {
    if (connection_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(settingsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInPortal::call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;
      g_variant_unref(reply);
    }
  }
  ~StandInPortal() {
    if (connection_ == nullptr) return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  bool running() const { return owned_; }

  void announce(guint32 scheme) {
    scheme_ = scheme;
    emitFrom(connection_, scheme);
  }
  static void emitFrom(GDBusConnection* connection, guint32 scheme) {
    g_dbus_connection_emit_signal(
        connection, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }

 private:
  static void call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(self->scheme_)));
  }
  guint32 scheme_;
  GDBusConnection* connection_;
  guint registration_ = 0;
  bool owned_ = false;
};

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
  StandInPortal portal(2);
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
      portal.announce(step.scheme);
    } else {
      StandInPortal::emitFrom(impostor, step.scheme);
    }
    spinFor(0.3);
    EXPECT_TRUE(spinUntil([&] { return middleRed() == step.red; }, 3.0)) << step.why << ": red " << middleRed();
  }
  g_object_unref(impostor);
  window->close();
}

}  // namespace
}  // namespace qlm::gtk::test
