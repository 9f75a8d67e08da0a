// A released build (QLM_TEST_DEVICES off) puts no window snapshots on the
// app's bus connection: the object's path answers with no such interface
// for anyone on the bus.
#include "portal/platform/linux/toolkit/window_snapshots.hpp"

#include "portal/platform/linux/tests/session_connection.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace qlm::gtk {
namespace {

// What the bus answers another connection that introspects `path` at `name`.
std::string introspectFromElsewhere(const std::string& name, const std::string& path) {
  GDBusConnection* other = test::ownSessionConnection();
  if (other == nullptr) return "no second connection";
  struct Answer {
    bool done = false;
    std::string xml;
  } answer;
  // Asynchronous: the application's objects answer on this thread's main context.
  g_dbus_connection_call(
      other, name.c_str(), path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* into = static_cast<Answer*>(data);
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          const char* xml = nullptr;
          g_variant_get(reply, "(&s)", &xml);
          into->xml = xml;
          g_variant_unref(reply);
        } else {
          into->xml = error->message;
          g_error_free(error);
        }
        into->done = true;
      },
      &answer);
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(other);
  return answer.xml;
}

TEST(WindowSnapshots, AReleasedBuildExportsNone) {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "run under scripts/test-session";
  const std::string id = "org.quellmoor.SnapshotsReleasedTest";
  GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  ASSERT_TRUE(g_application_register(application, nullptr, &error)) << (error ? error->message : "");
  ASSERT_NE(g_application_get_dbus_connection(application), nullptr);

  EXPECT_EQ(exportWindowSnapshots(application), 0u);
  const std::string path = std::string(g_application_get_dbus_object_path(application)) + windowSnapshotsPathSuffix;
  const std::string xml = introspectFromElsewhere(id, path);
  EXPECT_EQ(xml.find(windowSnapshotsInterface), std::string::npos) << xml;
  // The application itself answers on the bus (the check reached it).
  EXPECT_NE(introspectFromElsewhere(id, g_application_get_dbus_object_path(application)).find("org.gtk.Actions"),
            std::string::npos);
  g_object_unref(application);
}

}  // namespace
}  // namespace qlm::gtk
