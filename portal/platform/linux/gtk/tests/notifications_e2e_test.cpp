// The desktop notification center against real servers on the session bus:
// dunst for what is shown, and a server that refuses every request.
#include "portal/platform/linux/gtk/desktop_notifications.hpp"
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;
using test::spinFor;
using test::spinUntil;

// Uses the wall clock, counted from the epoch, because due times are stored in a file and compared
// again by a later start. A monotonic clock would mean nothing there.
std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A file that does not exist gives an empty list, since the first getline fails. A test can
// therefore read the record before anything was shown.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps settings in a map, so nothing outlives the test. A second write to a key replaces the
// first, and dictionaryRepresentation hands out a copy that later writes do not change.
class MemoryDefaults : public DefaultsStore {
 public:
  PlistStore dictionaryRepresentation() const override { return store; }
  void set(const std::string& key, const PlistValue& value) override { store.insert_or_assign(key, value); }
  void setValues(const PlistStore& entries) override {
    for (const auto& [key, value] : entries) store.insert_or_assign(key, value);
  }
  PlistStore store;
};

class LinesLog : public ErrorLog {
 public:
  // The view may point into a buffer that is gone after the call, so the text is copied.
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// dunst with its script hook writing each shown title, ended with the test.
class Dunst {
 public:
  // Prepares the hook and its configuration, starts dunst, then waits up to 10 s for the
  // notification name to get an owner. A request sent earlier could find no server. Any old record
  // is removed first, so shown.txt holds only this run.
  explicit Dunst(const fs::path& folder) : shown(folder / "shown.txt") {
    fs::create_directories(folder);
    fs::remove(shown);
    const auto hook = folder / "record.sh";
    // dunst passes the title in DUNST_SUMMARY. The script appends one line for each notification,
    // so a reminder shown twice appears as two lines. The temporary stream closes at the end of
    // the statement, which leaves the script complete before dunst can run it.
    std::ofstream(hook) << "#!/bin/sh\nprintf '%s\\n' \"$DUNST_SUMMARY\" >> '" << shown.string() << "'\n";
    fs::permissions(hook, fs::perms::owner_all);
    const auto config = folder / "dunstrc";
    std::ofstream(config) << "[global]\n    timeout = 0\n[record]\n    summary = \"*\"\n    script = " << hook.string()
                          << "\n";
    const std::string configPath = config.string();
    const gchar* argv[] = {"/usr/bin/dunst", "-config", configPath.c_str(), nullptr};
    // Without the flag that leaves reaping to the caller, GLib reaps the child itself, so the
    // destructor signals dunst but does not wait for the process.
    g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, nullptr);
    spinUntil([] { return ownerOf("org.freedesktop.Notifications"); }, 10.0);
  }
  ~Dunst() {
    // pid_ stays 0 if dunst never started, and kill with 0 would signal this test's whole process
    // group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    // Waits for the name to become free, because the next test puts its own server under the same
    // one.
    spinUntil([] { return !ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
  // Asks the bus itself rather than the server, with a limit of 2000 ms. No reply counts as no
  // owner, so a caller in spinUntil simply asks again.
  static bool ownerOf(const char* name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    return has == TRUE;
  }
  fs::path shown;

 private:
  GPid pid_ = 0;
};

// Adds the "qlm-reminder-" prefix, so the id "later" is stored as "qlm-reminder-later", the name
// checked after both starts.
linux_backend::PendingNotification entry(const std::string& id, const std::string& title, std::int64_t dueMs) {
  return {"qlm-reminder-" + id, {title, "body", true, "kind", "journal", "org.quellmoor.reminders"}, dueMs};
}

TEST(DesktopNotifications, AMissedReminderOfTheLastDayShowsOnceAtTheNextStart) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-missed";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  const auto storePath = folder / "pending-notifications.json";
  const auto now = nowMs();
  // 3600000 ms is an hour and 86400000 a day. The first entry is an hour late and still within the
  // last day, the second two days late, the third an hour ahead.
  linux_backend::PendingStore(storePath).write({entry("late", "Missed an hour ago", now - 3600000),
                                                entry("old", "Missed two days ago", now - 2 * 86400000),
                                                entry("later", "Due in an hour", now + 3600000)});
  MemoryDefaults defaults;
  LinesLog log;
  // Each round is one start of the program: a new center reads the same store file. The second
  // round has nothing left to show, so its first wait runs the full 5 s before the lines are
  // counted.
  for (int start = 0; start < 2; ++start) {
    DesktopNotificationCenter center({"org.quellmoor.portal", storePath, std::nullopt, {}, std::nullopt}, defaults,
                                     log);
    center.setDelegate({});
    spinUntil([&] { return center.shownCount() > 0; }, 5.0);
    // Leaves the hook time to write, and a wrongly shown reminder time to turn up.
    spinFor(0.5);
  }
  EXPECT_EQ(linesOf(server.shown), std::vector<std::string>{"Missed an hour ago"}) << "once, and never a stale one";
  // A fresh PendingStore reads the file itself, so this checks what a next start would find.
  const auto kept = linux_backend::PendingStore(storePath).read();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].identifier, "qlm-reminder-later") << "the future one still waits";
}

TEST(DesktopNotifications, TheSameIdentifierReplacesTheShownOneAndRemoveClosesThem) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-replace";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.admin", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  // A success adds 1 and an error 100, so the waits for 1 and then 2 cannot be met by an error.
  int answered = 0;
  for (const char* title : {"First", "Second"}) {
    center.add({"qlm-alert-crisis-5", {title, "body", false, "alertKind", "crisis", "t"}, std::nullopt},
               Once<std::optional<NotificationError>>(
                   [&](std::optional<NotificationError> error) { answered += error ? 100 : 1; }, std::nullopt));
    // The first answer is awaited before the second add, so there is a shown notification to
    // replace.
    ASSERT_TRUE(spinUntil([&] { return answered == (title[0] == 'F' ? 1 : 2); }, 5.0)) << title;
  }
  EXPECT_EQ(center.shownCount(), 1u) << "replaced, not a second one";
  center.removeAllDeliveredNotifications();
  EXPECT_TRUE(spinUntil(
      [] {
        gchar* out = nullptr;
        const gchar* argv[] = {"/usr/bin/dunstctl", "count", "displayed", nullptr};
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                     nullptr, nullptr, nullptr);
        // Tests whether the output starts with "0": a count such as 10 starts with another digit
        // and does not match. If dunstctl gave no output, out is null and the wait tries again.
        const bool none = out && std::string(out).rfind("0", 0) == 0;
        g_free(out);
        return none;
      },
      5.0));
}

TEST(DesktopNotifications, AServerThatRefusesMakesTheAddCompleteWithAnError) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  static const char* xml =
      "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method></interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  // The plus turns the lambda into the plain function pointer that GDBus takes, which works only
  // because it captures nothing. The interface has no properties, so the other two handlers stay
  // null.
  static const GDBusInterfaceVTable table{+[](GDBusConnection*, const char*, const char*, const char*, const char*,
                                              GVariant*, GDBusMethodInvocation* invocation, gpointer) {
                                            // This call also takes over the invocation, so it must
                                            // not be released here.
                                            g_dbus_method_invocation_return_dbus_error(
                                                invocation, "org.freedesktop.DBus.Error.LimitsExceeded", "full");
                                          },
                                          nullptr,
                                          nullptr,
                                          {}};
  // The object is registered before the name is claimed, so a client that sees the name already
  // finds something behind it.
  const guint registration = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                               node->interfaces[0], &table, nullptr, nullptr, nullptr);
  const guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(spinUntil([] { return Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0));
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.portal", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  // The outer optional tells whether the callback ran, the inner one carries its error. A success
  // would set the outer and leave the inner empty, which the second assertion catches.
  std::optional<std::optional<NotificationError>> result;
  center.add({"qlm-alert-crisis-5", {"Title", "body", true, "alertKind", "crisis", "t"}, std::nullopt},
             Once<std::optional<NotificationError>>([&](std::optional<NotificationError> error) { result = error; },
                                                    std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 5.0));
  ASSERT_TRUE(*result) << "an error, not success";
  EXPECT_EQ((*result)->domain, "QLMNotificationServer");
  EXPECT_EQ(center.shownCount(), 0u);
  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(bus, registration);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

// The settings program is really started, with its fixed arguments; a stand-in
// takes the place of GNOME's, which the test session does not have.
TEST(DesktopNotifications, NotificationSettingsStartTheDesktopsSettingsProgram) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notification-settings";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto program = folder / "gnome-control-center";
  const auto started = folder / "arguments.txt";
  // The arguments go to a ".part" file that is then renamed, so once arguments.txt exists it is
  // complete and the wait below needs no further check.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << started.string() << ".part'\nmv '"
                         << started.string() << ".part' '" << started.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationOptions options{"org.quellmoor.portal", std::nullopt, std::nullopt, {}, "GNOME"};
  options.findProgram = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "gnome-control-center") return program.string();
    return std::nullopt;
  };
  DesktopNotificationCenter center(options, defaults, log);
  EXPECT_TRUE(center.openNotificationSettings());
  ASSERT_TRUE(spinUntil([&] { return fs::exists(started); }, 10.0));
  // The script writes one argument to a line, so this also shows that nothing else was passed.
  EXPECT_EQ(linesOf(started), std::vector<std::string>{"notifications"});
  EXPECT_TRUE(log.lines.empty());

  options.findProgram = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  DesktopNotificationCenter bare(options, defaults, log);
  EXPECT_FALSE(bare.openNotificationSettings()) << "no settings program: nothing to open";
  // The log was empty after the first center, so the one line comes from the failed opening.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("[qlm] ", 0), 0u) << log.lines[0];
}

// Hidden, the app has no window and no Dock icon here: a notification says
// it still runs, and its action brings the windows back and withdraws it.
class HiddenNoticeE2e : public test::GtkE2eTest {};

TEST_F(HiddenNoticeE2e, HidingPostsANoticeWhoseActionShowsTheAppAgain) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-hidden";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  g_set_application_name("Quellmoor");
  auto window = makeWindow("Main");
  window->makeKeyAndOrderFront();
  auto& app = platform->gtkApplication();
  app.hide();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())));
  EXPECT_TRUE(
      spinUntil([&] { return linesOf(server.shown) == std::vector<std::string>{"Quellmoor is still running"}; }, 5.0));
  g_action_group_activate_action(G_ACTION_GROUP(application), "qlm-show", nullptr);
  EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())); }));
  EXPECT_TRUE(spinUntil(
      [] {
        gchar* out = nullptr;
        const gchar* argv[] = {"/usr/bin/dunstctl", "count", "displayed", nullptr};
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                     nullptr, nullptr, nullptr);
        const bool none = out && std::string(out).rfind("0", 0) == 0;
        g_free(out);
        return none;
      },
      5.0))
      << "withdrawn once the app shows again";
}

}  // namespace
}  // namespace qlm::gtk
