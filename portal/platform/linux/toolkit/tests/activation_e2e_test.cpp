// Activations from another connection of the session bus, as another process
// of the user sends them: the platform data's startup id and activation token
// reach GTK (and through it the X server) only when they are usable ids. A
// 20 MB startup id used to end the program on an X11 BadLength.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <string>

namespace qlm::gtk::test {
namespace {

class ActivationE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GError* error = nullptr;
    other = ownSessionConnection(&error);
    ASSERT_NE(other, nullptr) << (error ? error->message : "");
    probe = g_simple_action_new("probe", nullptr);
    g_signal_connect(probe, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer count) { ++*static_cast<int*>(count); }),
                     &probes);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(probe));
    // The window that carries the startup id to the X server.
    window = makeWindow();
  }
  void TearDown() override {
    if (probe != nullptr) g_object_unref(probe);
    if (other != nullptr) g_object_unref(other);
    window.reset();
    GtkE2eTest::TearDown();
  }

  // Calls `method` of the app from the other connection; whether it answered.
  bool call(const char* interface, const char* method, GVariant* parameters) {
    struct Reply {
      bool done = false;
      bool ok = false;
    } reply;
    g_dbus_connection_call(
        other, g_application_get_application_id(G_APPLICATION(application)),
        g_application_get_dbus_object_path(G_APPLICATION(application)), interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* into = static_cast<Reply*>(data);
          GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          into->ok = answer != nullptr;
          if (answer != nullptr) g_variant_unref(answer);
          into->done = true;
        },
        &reply);
    spinUntil([&] { return reply.done; }, 60.0);
    return reply.ok;
  }

  static GVariant* platformData(const char* key, const std::string& value) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value.c_str()));
    return g_variant_builder_end(&builder);
  }

  std::string startupId() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return {};
    // GTK 4.18 deprecates its X11 calls; the startup id is an X11 matter.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char* id = gdk_x11_display_get_startup_notification_id(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return id != nullptr ? id : "";
  }

  GDBusConnection* other = nullptr;
  GSimpleAction* probe = nullptr;
  int probes = 0;
  std::shared_ptr<GtkPortalWindow> window;
};

TEST_F(ActivationE2e, OnlyUsableStartupIdsAndTokensReachGtkAndTheActivationStillRuns) {
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "the startup id is an X11 matter";
  const std::string huge(20 * 1024 * 1024, 'x');
  struct Row {
    const char* interface;
    const char* key;
    std::string value;
    bool reachesGtk;
    const char* why;
  };
  const Row rows[] = {
      {"org.gtk.Actions", "desktop-startup-id", "qlm-e2e_TIME1", true, "a launcher's startup id"},
      {"org.gtk.Actions", "desktop-startup-id", huge, false, "a 20 MB startup id"},
      {"org.gtk.Actions", "activation-token", huge, false, "a 20 MB activation token"},
      {"org.gtk.Actions", "desktop-startup-id", std::string(300, 'y'), false, "300 bytes"},
      {"org.gtk.Actions", "desktop-startup-id", "two\nlines", false, "a control character"},
      {"org.freedesktop.Application", "desktop-startup-id", huge, false, "a 20 MB id with a plain activation"},
      {"org.gtk.Actions", "desktop-startup-id", "qlm-e2e_TIME2", true, "a usable one again"},
  };
  int expectedProbes = 0;
  for (const Row& row : rows) {
    GVariant* parameters = nullptr;
    if (std::string(row.interface) == "org.gtk.Actions") {
      parameters = g_variant_new("(s@av@a{sv})", "probe", g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                 platformData(row.key, row.value));
      ++expectedProbes;
    } else {
      parameters = g_variant_new("(@a{sv})", platformData(row.key, row.value));
    }
    EXPECT_TRUE(call(row.interface, "Activate", parameters)) << row.why << ": the app answered";
    spinFor(0.2);
    EXPECT_EQ(probes, expectedProbes) << row.why << ": the action ran";
    if (row.reachesGtk) {
      EXPECT_EQ(startupId(), row.value) << row.why;
    } else {
      // GTK is told of no id at all then.
      EXPECT_EQ(startupId(), "") << row.why << ": GTK never saw it";
    }
  }
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow()))) << "the app is still there";
}

}  // namespace
}  // namespace qlm::gtk::test
