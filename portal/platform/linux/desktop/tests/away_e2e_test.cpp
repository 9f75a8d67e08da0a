// Away signals from the real sources: a screen saver on the private session
// bus, the window minimized as a window manager does it, the app's own hide.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <vector>

namespace qlm::gtk::test {
namespace {

struct RecordingObserver : AwayObserver {
  void awaySignal(AwaySignal signal) override { signals.push_back(signal); }
  std::vector<AwaySignal> signals;
};

bool ownName(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;  // primary owner
}

void emitActiveChanged(GDBusConnection* connection, const char* interface, bool active) {
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/ScreenSaver", interface, "ActiveChanged",
                                g_variant_new("(b)", active), nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

class AwayE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    window = makeWindow("Main");
    observer = std::make_shared<RecordingObserver>();
    platform->awaySignals().observe(observer, window);
    spinFor(0.2);  // the bus subscriptions are made asynchronously
    observer->signals.clear();
  }
  void TearDown() override {
    window.reset();  // before the platform
    GtkE2eTest::TearDown();
  }
  std::shared_ptr<GtkPortalWindow> window;
  std::shared_ptr<RecordingObserver> observer;
};

TEST_F(AwayE2e, TheScreenSaversActiveChangedLocksAndUnlocksButOnlyFromTheNamesOwner) {
  GDBusConnection* impostor = ownSessionConnection();
  GDBusConnection* saver = ownSessionConnection();
  ASSERT_NE(impostor, nullptr);
  ASSERT_NE(saver, nullptr);
  emitActiveChanged(impostor, "org.freedesktop.ScreenSaver", true);
  ASSERT_TRUE(ownName(saver, "org.freedesktop.ScreenSaver"));
  spinFor(0.1);
  emitActiveChanged(saver, "org.freedesktop.ScreenSaver", true);
  ASSERT_TRUE(spinUntil([&] { return !observer->signals.empty(); }, 3.0));
  emitActiveChanged(saver, "org.freedesktop.ScreenSaver", false);
  ASSERT_TRUE(spinUntil([&] { return observer->signals.size() >= 2; }, 3.0));
  spinFor(0.1);
  EXPECT_EQ(observer->signals, (std::vector<AwaySignal>{AwaySignal::screenLocked, AwaySignal::screenUnlocked}))
      << "the impostor's signal before the owner existed is not heard";
  g_object_unref(impostor);
  g_object_unref(saver);
}

TEST_F(AwayE2e, GnomesScreenSaverCountsToo) {
  GDBusConnection* saver = ownSessionConnection();
  ASSERT_NE(saver, nullptr);
  ASSERT_TRUE(ownName(saver, "org.gnome.ScreenSaver"));
  spinFor(0.1);
  emitActiveChanged(saver, "org.gnome.ScreenSaver", true);
  ASSERT_TRUE(spinUntil([&] { return !observer->signals.empty(); }, 3.0));
  EXPECT_EQ(observer->signals.front(), AwaySignal::screenLocked);
  g_object_unref(saver);
}

// What a window manager does to minimize a window: the EWMH hidden state.
void setHiddenState(GtkWindow* gtkWindow, bool hidden) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
  // GTK 4.18 deprecates its X11 calls.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  ::Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  Display* display = XOpenDisplay(nullptr);
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom hiddenAtom = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  if (hidden) {
    XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hiddenAtom),
                    1);
  } else {
    XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  }
  XFlush(display);
  XCloseDisplay(display);
}

// Wayland tells no minimize; GNOME's compositor suspends a minimized window
// a few seconds later (weston never does). Only the user brings it back
// there (an app's own present needs a token the compositor gives a focused
// app), so on Wayland the return is not driven.
void minimizeOnWayland(GtkPortalWindow& window, RecordingObserver& observer) {
  // GTK applies the compositor's new state only at its next frame. As the
  // focus goes, the title bar's fade commits frames; one that lands after the
  // compositor last painted the minimized window waits for a frame callback
  // a hidden window never gets, and SUSPENDED is never applied. That happens
  // where the compositor paints slowly (a cold shader cache on a software
  // renderer, as in a fresh root), so without animations the focus change is
  // a single frame, committed while the minimize effect still paints.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  // The compositor ignores a minimize for a window it has not mapped yet; on
  // a loaded machine the first one may come too early, so it is asked again.
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.gtkWindow())) != FALSE; }, 10.0));
  bool suspended = false;
  for (int attempt = 0; attempt < 3 && !suspended; ++attempt) {
    window.miniaturize();
    suspended = spinUntil([&] { return window.isMiniaturized(); }, 15.0);
  }
  ASSERT_TRUE(suspended) << "never suspended";
  ASSERT_TRUE(spinUntil([&] { return !observer.signals.empty(); }, 2.0));
  spinFor(0.1);
  EXPECT_EQ(observer.signals, (std::vector<AwaySignal>{AwaySignal::mainWindowMiniaturized}));
}

TEST_F(AwayE2e, MinimizingAndRestoringTheMainWindowAreAwayAndBack) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    if (g_strcmp0(g_getenv("QLM_WAYLAND_COMPOSITOR"), "mutter") != 0) {
      GTEST_SKIP() << "the compositor suspends no windows and X11's stand-in is not there: "
                      "run on X11 or with QLM_WAYLAND_COMPOSITOR=mutter";
    }
    minimizeOnWayland(*window, *observer);
    return;
  }
  setHiddenState(window->gtkWindow(), true);
  ASSERT_TRUE(spinUntil([&] { return window->isMiniaturized(); }, 3.0));
  ASSERT_TRUE(spinUntil([&] { return !observer->signals.empty(); }, 2.0));
  setHiddenState(window->gtkWindow(), false);
  ASSERT_TRUE(spinUntil([&] { return !window->isMiniaturized(); }, 3.0));
  ASSERT_TRUE(spinUntil([&] { return observer->signals.size() >= 2; }, 2.0));
  EXPECT_EQ(observer->signals,
            (std::vector<AwaySignal>{AwaySignal::mainWindowMiniaturized, AwaySignal::mainWindowDeminiaturized}));
}

TEST_F(AwayE2e, TheAppsOwnHideAndUnhideAreAwayAndBack) {
  auto& app = platform->application();
  app.hide();
  EXPECT_TRUE(app.isHidden());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())));
  app.hide();  // hiding twice is one absence
  app.unhide();
  EXPECT_FALSE(app.isHidden());
  ASSERT_TRUE(spinUntil([&] { return observer->signals.size() >= 2; }, 2.0));
  spinFor(0.05);
  EXPECT_EQ(observer->signals,
            (std::vector<AwaySignal>{AwaySignal::applicationHidden, AwaySignal::applicationUnhidden}));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())));
}

}  // namespace
}  // namespace qlm::gtk::test
