// The desktop notification center against real servers on the session bus:
// dunst for what is shown, and a server that refuses every request.
#include "portal/platform/linux/gtk/desktop_notifications.hpp"
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;
using test::spinFor;
using test::spinUntil;

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// dunst with its script hook writing each shown title, ended with the test.
class Dunst {
 public:
  // `global`: more lines for dunst's [global] section.
  explicit Dunst(const fs::path& folder, const std::string& global = "") : shown(folder / "shown.txt") {
    fs::create_directories(folder);
    fs::remove(shown);
    const auto hook = folder / "record.sh";
    std::ofstream(hook) << "#!/bin/sh\nprintf '%s\\n' \"$DUNST_SUMMARY\" >> '" << shown.string() << "'\n";
    fs::permissions(hook, fs::perms::owner_all);
    const auto config = folder / "dunstrc";
    std::ofstream(config) << "[global]\n    timeout = 0\n"
                          << global << "[record]\n    summary = \"*\"\n    script = " << hook.string() << "\n";
    const std::string configPath = config.string();
    const gchar* argv[] = {"/usr/bin/dunst", "-config", configPath.c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, nullptr);
    spinUntil([] { return ownerOf("org.freedesktop.Notifications"); }, 10.0);
  }
  ~Dunst() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    spinUntil([] { return !ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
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

std::string dunstctl(const std::vector<std::string>& args) {
  std::vector<const gchar*> argv{"/usr/bin/dunstctl"};
  for (const auto& each : args) argv.push_back(each.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
               nullptr, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// "dunstctl count <which>": displayed, waiting or history.
int dunstCount(const std::string& which) { return std::atoi(dunstctl({"count", which}).c_str()); }

struct Closed {
  std::string summary;
  std::string message;  // what dunst drew: its format filled in, as Pango markup
};

// Closes everything shown and reads it back from dunst's history, newest first.
std::vector<Closed> closeAllAndReadHistory() {
  dunstctl({"close-all"});
  spinUntil([] { return dunstCount("displayed") == 0; }, 5.0);
  std::vector<Closed> closed;
  const auto history = boost::json::parse(dunstctl({"history"}));
  for (const auto& entry : history.at("data").at(0).as_array()) {
    closed.push_back({std::string(entry.at("summary").at("data").as_string()),
                      std::string(entry.at("message").at("data").as_string())});
  }
  return closed;
}

// The text a reader sees once Pango has read the markup.
std::optional<std::string> drawnText(const std::string& markup) {
  char* text = nullptr;
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return std::nullopt;
  std::string drawn = text;
  g_free(text);
  return drawn;
}

NotificationRequest crisisAlert(int count) {
  return {"qlm-alert-crisis-" + std::to_string(1000 + count),
          {std::to_string(count) + " new crisis events", "Open the Crisis board.", true, "alertKind", "crisis",
           "org.quellmoor.admin.alerts"},
          std::nullopt,
          "qlm-alert-crisis"};
}

Once<std::optional<NotificationError>> counting(int& answered, int& failed) {
  return Once<std::optional<NotificationError>>(
      [&](std::optional<NotificationError> error) {
        ++answered;
        if (error) ++failed;
      },
      std::nullopt);
}

linux_backend::PendingNotification entry(const std::string& id, const std::string& title, std::int64_t dueMs) {
  return {"qlm-reminder-" + id, {title, "body", true, "kind", "journal", "org.quellmoor.reminders"}, dueMs};
}

TEST(DesktopNotifications, AMissedReminderOfTheLastDayShowsOnceAtTheNextStart) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-missed";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  const auto storePath = folder / "pending-notifications.json";
  const auto now = nowMs();
  linux_backend::PendingStore(storePath).write({entry("late", "Missed an hour ago", now - 3600000),
                                                entry("old", "Missed two days ago", now - 2 * 86400000),
                                                entry("later", "Due in an hour", now + 3600000)});
  MemoryDefaults defaults;
  LinesLog log;
  for (int start = 0; start < 2; ++start) {
    DesktopNotificationCenter center({"org.quellmoor.portal", storePath, std::nullopt, {}, std::nullopt}, defaults,
                                     log);
    center.setDelegate({});
    spinUntil([&] { return center.shownCount() > 0; }, 5.0);
    spinFor(0.5);
  }
  EXPECT_EQ(linesOf(server.shown), std::vector<std::string>{"Missed an hour ago"}) << "once, and never a stale one";
  const auto kept = linux_backend::PendingStore(storePath).read();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].identifier, "qlm-reminder-later") << "the future one still waits";
}

// A FIFO in place of the store: the start goes on, the FIFO is kept aside
// under a new name, and the next schedule is saved as a file again.
TEST(DesktopNotifications, AFifoInPlaceOfTheStoreNeitherHangsTheStartNorStopsLaterSaves) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-fifo";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto storePath = folder / "pending-notifications.json";
  ASSERT_EQ(::mkfifo(storePath.c_str(), 0600), 0);
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.portal", storePath, std::nullopt, {}, std::nullopt}, defaults, log);
  center.setDelegate({});
  int answered = 0;
  int failed = 0;
  center.add({"qlm-reminder-later", {"Later", "body", true, "kind", "journal", "t"}, 3600.0, {}},
             counting(answered, failed));
  spinFor(0.2);
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(storePath)));
  EXPECT_EQ(linux_backend::PendingStore(storePath).read().size(), 1u);
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("pending-notifications.json.damaged-")) {
      aside.push_back(entry.path());
    }
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside[0])));
}

TEST(DesktopNotifications, TheSameIdentifierReplacesTheShownOneAndRemoveClosesThem) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-replace";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.admin", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  int answered = 0;
  for (const char* title : {"First", "Second"}) {
    center.add({"qlm-alert-crisis-5", {title, "body", false, "alertKind", "crisis", "t"}, std::nullopt, {}},
               Once<std::optional<NotificationError>>(
                   [&](std::optional<NotificationError> error) { answered += error ? 100 : 1; }, std::nullopt));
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
        const bool none = out && std::string(out).rfind("0", 0) == 0;
        g_free(out);
        return none;
      },
      5.0));
}

// A page that floods one queue: 1,000 alerts with rising marks sent as fast
// as the app can, one shown notification at the end, with the newest count.
TEST(DesktopNotifications, AFloodOfOneQueueShowsOneNotificationWithTheNewestCount) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-flood";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.admin", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  int answered = 0;
  int failed = 0;
  for (int count = 1; count <= 1000; ++count) {
    center.add(crisisAlert(count), counting(answered, failed));
    // The page's messages arrive between main-loop turns, replies among them.
    if (count % 10 == 0) g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_TRUE(spinUntil([&] { return answered == 1000; }, 30.0)) << answered;
  spinFor(0.5);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(dunstCount("displayed") + dunstCount("waiting"), 1) << "one notification for the queue";
  EXPECT_EQ(center.shownCount(), 1u);
  std::cout << "[flood] 1000 alerts: dunst drew " << linesOf(server.shown).size() << " times, shows "
            << dunstCount("displayed") << "\n";

  auto safety = crisisAlert(1);
  safety.identifier = "qlm-alert-safety-7";
  safety.content.title = "A new safety alert";
  safety.replaceKey = "qlm-alert-safety";
  center.add(safety, counting(answered, failed));
  ASSERT_TRUE(spinUntil([&] { return dunstCount("displayed") + dunstCount("waiting") == 2; }, 5.0))
      << "another queue has its own";

  const auto closed = closeAllAndReadHistory();
  std::vector<std::string> summaries;
  for (const auto& each : closed) summaries.push_back(each.summary);
  std::sort(summaries.begin(), summaries.end());
  EXPECT_EQ(summaries, (std::vector<std::string>{"1000 new crisis events", "A new safety alert"}))
      << "replaced in place: nothing older reached the history";

  // Dismissed by the user: the next report is a new notification.
  center.add(crisisAlert(1001), counting(answered, failed));
  ASSERT_TRUE(spinUntil([&] { return dunstCount("displayed") == 1; }, 5.0));
}

// dunst reads bodies as Pango markup: a tampered title or body shows as
// written, never as a link or bold text.
TEST(DesktopNotifications, TextShowsAsWrittenOnAServerThatReadsMarkup) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-markup";
  fs::remove_all(folder);
  Dunst server(folder / "server", "    markup = full\n    format = \"%s\\n%b\"\n");
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.portal", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  const std::string title = R"(Check <a href="https://evil.example/">here</a> & <b>now</b>)";
  const std::string body = R"(<b>Take</b> <a href="https://evil.example/">this</a> & 1 < 2 > 0 &amp;)";
  int answered = 0;
  int failed = 0;
  center.add(
      {"qlm-reminder-markup", {title, body, false, "kind", "journal", "org.quellmoor.reminders"}, std::nullopt, {}},
      counting(answered, failed));
  ASSERT_TRUE(spinUntil([&] { return answered == 1; }, 5.0));
  ASSERT_EQ(failed, 0);
  const auto closed = closeAllAndReadHistory();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(drawnText(closed[0].message), std::optional<std::string>(title + "\n" + body)) << closed[0].message;
}

// A stand-in server on the session bus that announces `capabilities` and
// records each Notify's body and whether it asked for a sound.
class RecordingServer {
 public:
  struct Call {
    std::string body;
    bool sound = false;
  };
  explicit RecordingServer(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
        "</method></interface></node>";
    node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable table{&onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node_->interfaces[0],
                                                      &table, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                          nullptr, nullptr, nullptr);
    spinUntil([] { return Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
  ~RecordingServer() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_node_info_unref(node_);
    g_object_unref(bus_);
    spinUntil([] { return !Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
  std::vector<Call> calls;

 private:
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingServer*>(data);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      GVariantBuilder names;
      g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
      for (const auto& each : self->capabilities_) g_variant_builder_add(&names, "s", each.c_str());
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
    }
    const char* body = nullptr;
    g_variant_get_child(parameters, 4, "&s", &body);
    GVariant* hints = g_variant_get_child_value(parameters, 6);
    GVariant* sound = g_variant_lookup_value(hints, "sound-name", G_VARIANT_TYPE_STRING);
    self->calls.push_back({body, sound != nullptr});
    if (sound) g_variant_unref(sound);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

// A server that reads no markup gets the text as written, entities and all.
TEST(DesktopNotifications, AServerWithoutBodyMarkupGetsTheTextAsWritten) {
  RecordingServer server({"actions", "body"});
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.portal", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  int answered = 0;
  int failed = 0;
  center.add({"qlm-reminder-plain", {"Title", "1 < 2 & 3 > 0", false, "kind", "journal", "t"}, std::nullopt, {}},
             counting(answered, failed));
  ASSERT_TRUE(spinUntil([&] { return answered == 1; }, 5.0));
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(server.calls[0].body, "1 < 2 & 3 > 0");
}

// A report that would sound, replaced before it reached the server, hands its sound on.
TEST(DesktopNotifications, AReplacedRequestsSoundGoesWithTheOneThatReplacesIt) {
  RecordingServer server({"actions", "body", "sound"});
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.admin", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  int answered = 0;
  int failed = 0;
  for (int count = 1; count <= 3; ++count) {
    auto request = crisisAlert(count);
    request.content.sound = count == 2;
    center.add(request, counting(answered, failed));
  }
  ASSERT_TRUE(spinUntil([&] { return answered == 3; }, 5.0));
  spinFor(0.2);
  ASSERT_EQ(server.calls.size(), 2u) << "the first, then the newest";
  EXPECT_FALSE(server.calls[0].sound);
  EXPECT_TRUE(server.calls[1].sound);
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
  static const GDBusInterfaceVTable table{+[](GDBusConnection*, const char*, const char*, const char*, const char*,
                                              GVariant*, GDBusMethodInvocation* invocation, gpointer) {
                                            g_dbus_method_invocation_return_dbus_error(
                                                invocation, "org.freedesktop.DBus.Error.LimitsExceeded", "full");
                                          },
                                          nullptr,
                                          nullptr,
                                          {}};
  const guint registration = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                               node->interfaces[0], &table, nullptr, nullptr, nullptr);
  const guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(spinUntil([] { return Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0));
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center({"org.quellmoor.portal", std::nullopt, std::nullopt, {}, std::nullopt}, defaults,
                                   log);
  std::optional<std::optional<NotificationError>> result;
  center.add({"qlm-alert-crisis-5", {"Title", "body", true, "alertKind", "crisis", "t"}, std::nullopt, {}},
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
  EXPECT_EQ(linesOf(started), std::vector<std::string>{"notifications"});
  EXPECT_TRUE(log.lines.empty());

  options.findProgram = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  DesktopNotificationCenter bare(options, defaults, log);
  EXPECT_FALSE(bare.openNotificationSettings()) << "no settings program: nothing to open";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("[qlm] ", 0), 0u) << log.lines[0];
}

}  // namespace
}  // namespace qlm::gtk
