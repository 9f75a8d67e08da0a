// The launcher badge on a private session bus of its own (GTestDBus), heard
// by a second connection as a dock would hear it.
#include "portal/platform/linux/desktop/launcher_badge.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qlm::linux_backend {
namespace {

struct Update {
  std::string path;
  std::string appUri;
  std::int64_t count = -1;
  bool visible = false;
};

Update readProperties(const char* appUri, GVariant* properties) {
  Update update{"", appUri};
  g_variant_lookup(properties, "count", "x", &update.count);
  gboolean visible = FALSE;
  g_variant_lookup(properties, "count-visible", "b", &visible);
  update.visible = visible != FALSE;
  return update;
}

class LauncherBadgeBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }

  void SetUp() override {
    g_autoptr(GError) error = nullptr;
    const GDBusConnectionFlags flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    app = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus), flags, nullptr, nullptr, &error);
    ASSERT_NE(app, nullptr);
    dock = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus), flags, nullptr, nullptr, &error);
    ASSERT_NE(dock, nullptr);
    subscription =
        g_dbus_connection_signal_subscribe(dock, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onUpdate, this, nullptr);
    roundTrip();  // the subscription reaches the bus before anything is sent
  }

  void TearDown() override {
    g_dbus_connection_signal_unsubscribe(dock, subscription);
    g_object_unref(dock);
    g_object_unref(app);
  }

  static void onUpdate(GDBusConnection*, const char*, const char* path, const char*, const char*, GVariant* parameters,
                       gpointer data) {
    const char* appUri = nullptr;
    g_autoptr(GVariant) properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &appUri, &properties);
    Update update = readProperties(appUri, properties);
    update.path = path;
    static_cast<LauncherBadgeBus*>(data)->updates.push_back(update);
  }

  void roundTrip() {
    GVariant* reply =
        g_dbus_connection_call_sync(dock, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  bool waitForUpdates(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (updates.size() < count && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return updates.size() >= count;
  }

  static GTestDBus* bus;
  GDBusConnection* app = nullptr;
  GDBusConnection* dock = nullptr;
  guint subscription = 0;
  std::vector<Update> updates;
};
GTestDBus* LauncherBadgeBus::bus = nullptr;

TEST_F(LauncherBadgeBus, EachBadgeIsSentAsThePagesCountAndVisibility) {
  struct Row {
    std::optional<std::string> label;
    std::int64_t given;
    std::int64_t count;
    bool visible;
    const char* reason;
  };
  const Row rows[] = {
      {"1", 1, 1, true, "a single item"},
      {"99", 99, 99, true, "the largest count the label shows as it is"},
      {"99+", 150, 150, true, "docks draw counts themselves: the page's count, not the label's"},
      {"99+", 1000000, 1000000, true, "the largest count a page may give"},
      {std::nullopt, 5, 0, false, "no label (badge switched off) hides the count"},
      {std::nullopt, 0, 0, false, "no label hides the count"},
  };
  LauncherBadge badge(app, "org.quellmoor.portal.desktop");
  for (const Row& row : rows) {
    std::size_t before = updates.size();
    badge.setBadge(row.label, row.given);
    ASSERT_TRUE(waitForUpdates(before + 1)) << row.reason;
    const Update& update = updates.back();
    EXPECT_EQ(update.appUri, "application://org.quellmoor.portal.desktop") << row.reason;
    EXPECT_EQ(update.path, badge.objectPath()) << row.reason;
    EXPECT_EQ(update.count, row.count) << row.reason;
    EXPECT_EQ(update.visible, row.visible) << row.reason;
  }
}

TEST_F(LauncherBadgeBus, DockStartingLaterQueriesTheCurrentCount) {
  LauncherBadge badge(app, "org.quellmoor.portal.desktop");
  badge.setCount(7);
  // Asked asynchronously: the app answers from this same thread's main context.
  GVariant* reply = nullptr;
  g_dbus_connection_call(
      dock, g_dbus_connection_get_unique_name(app), badge.objectPath().c_str(), "com.canonical.Unity.LauncherEntry",
      "Query", nullptr, G_VARIANT_TYPE("(sa{sv})"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        *static_cast<GVariant**>(data) = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
      },
      &reply);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (reply == nullptr && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_NE(reply, nullptr);
  const char* appUri = nullptr;
  g_autoptr(GVariant) properties = nullptr;
  g_variant_get(reply, "(&s@a{sv})", &appUri, &properties);
  Update update = readProperties(appUri, properties);
  EXPECT_EQ(update.appUri, "application://org.quellmoor.portal.desktop");
  EXPECT_EQ(update.count, 7);
  EXPECT_TRUE(update.visible);
  g_variant_unref(reply);
}

}  // namespace
}  // namespace qlm::linux_backend
