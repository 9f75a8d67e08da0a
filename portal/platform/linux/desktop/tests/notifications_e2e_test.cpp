// The desktop notification center against real servers on the session bus:
// dunst for what is shown, a server that refuses every request, and
// stand-ins for the user's service manager and for logind.
#include "portal/platform/linux/desktop/desktop_notifications.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/desktop/tests/login_standins.hpp"
#include "portal/platform/linux/desktop/late_delivery.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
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
    // "title|body" per notification, the body's line breaks as "/".
    std::ofstream(hook)
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$DUNST_SUMMARY\" \"$(printf %s \"$DUNST_BODY\" | tr '\\n' /)\" >> '"
        << shown.string() << "'\n";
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

// dunstctl's output; none when it could not run.
std::optional<std::string> dunstctlOutput(const std::vector<std::string>& args) {
  std::vector<const gchar*> argv{"/usr/bin/dunstctl"};
  for (const auto& each : args) argv.push_back(each.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
               nullptr, nullptr, nullptr);
  std::optional<std::string> text;
  if (out != nullptr) text = out;
  g_free(out);
  return text;
}

std::string dunstctl(const std::vector<std::string>& args) { return dunstctlOutput(args).value_or(""); }

// "dunstctl count <which>": displayed, waiting or history; -1 when dunstctl
// could not run, so that no wait for 0 passes by accident.
int dunstCount(const std::string& which) {
  auto out = dunstctlOutput({"count", which});
  return out ? std::atoi(out->c_str()) : -1;
}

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

DesktopNotificationOptions optionsFor(const std::string& applicationId,
                                      std::optional<fs::path> storePath = std::nullopt) {
  DesktopNotificationOptions options;
  options.applicationId = applicationId;
  options.storePath = std::move(storePath);
  return options;
}

linux_backend::PendingNotification entry(const std::string& id, const std::string& title, std::int64_t dueMs) {
  return {"qlm-reminder-" + id, {title, "body", true, "kind", "journal", "org.quellmoor.reminders"}, dueMs};
}

// A case against a real dunst: skipped where dunst cannot show anything, in
// a fresh folder named after the case.
class DunstNotifications : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = test::x11Only("dunst, the real notification server, needs X11 or wlr layer-shell"); !why.empty()) {
      GTEST_SKIP() << why;
    }
    folder = fs::path(QLM_TEST_HOME) /
             ("notifications-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
  }
  // `global`: more lines for dunst's [global] section.
  const Dunst& startDunst(const std::string& global = "") { return dunst.emplace(folder / "server", global); }

  fs::path folder;
  MemoryDefaults defaults;
  LinesLog log;
  std::optional<Dunst> dunst;  // last: it goes first
};

TEST_F(DunstNotifications, AMissedReminderOfTheLastDayShowsOnceAtTheNextStart) {
  const Dunst& server = startDunst();
  const auto storePath = folder / "pending-notifications.json";
  const auto now = nowMs();
  linux_backend::PendingStore(storePath).write({entry("late", "Missed an hour ago", now - 3600000),
                                                entry("old", "Missed two days ago", now - 2 * 86400000),
                                                entry("later", "Due in an hour", now + 3600000)});
  for (int start = 0; start < 2; ++start) {
    DesktopNotificationCenter center(optionsFor("org.quellmoor.portal", storePath), defaults, log);
    center.setDelegate({});
    spinUntil([&] { return center.shownCount() > 0; }, 5.0);
    spinFor(0.5);
  }
  const auto marked = linux_backend::lateBody("body", now - 3600000, now);
  EXPECT_EQ(linesOf(server.shown),
            std::vector<std::string>{"Missed an hour ago|" + marked.substr(0, 4) + "/" + marked.substr(5)})
      << "once, marked with its own time, and never a stale one";
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "[qlm] 1 notifications more than a day late dropped"),
            log.lines.end());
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
  DesktopNotificationCenter center(optionsFor("org.quellmoor.portal", storePath), defaults, log);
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

TEST_F(DunstNotifications, TheSameIdentifierReplacesTheShownOneAndRemoveClosesThem) {
  startDunst();
  DesktopNotificationCenter center(optionsFor("org.quellmoor.admin"), defaults, log);
  int answered = 0;
  for (const char* title : {"First", "Second"}) {
    center.add({"qlm-alert-crisis-5", {title, "body", false, "alertKind", "crisis", "t"}, std::nullopt, {}},
               Once<std::optional<NotificationError>>(
                   [&](std::optional<NotificationError> error) { answered += error ? 100 : 1; }, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return answered == (title[0] == 'F' ? 1 : 2); }, 5.0)) << title;
  }
  EXPECT_EQ(center.shownCount(), 1u) << "replaced, not a second one";
  center.removeAllDeliveredNotifications();
  EXPECT_TRUE(spinUntil([] { return dunstCount("displayed") == 0; }, 5.0));
}

// A page that floods one queue: 1,000 alerts with rising marks sent as fast
// as the app can, one shown notification at the end, with the newest count.
TEST_F(DunstNotifications, AFloodOfOneQueueShowsOneNotificationWithTheNewestCount) {
  const Dunst& server = startDunst();
  DesktopNotificationCenter center(optionsFor("org.quellmoor.admin"), defaults, log);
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
TEST_F(DunstNotifications, TextShowsAsWrittenOnAServerThatReadsMarkup) {
  startDunst("    markup = full\n    format = \"%s\\n%b\"\n");
  DesktopNotificationCenter center(optionsFor("org.quellmoor.portal"), defaults, log);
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
  DesktopNotificationCenter center(optionsFor("org.quellmoor.portal"), defaults, log);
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
  DesktopNotificationCenter center(optionsFor("org.quellmoor.admin"), defaults, log);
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

// Adds a crisis alert as id qlm-alert-crisis-5 and waits for its answer: an
// error, or none when the server took it; nothing at all without an answer.
std::optional<std::optional<NotificationError>> addCrisisAlertAndWait(DesktopNotificationCenter& center) {
  std::optional<std::optional<NotificationError>> result;
  center.add({"qlm-alert-crisis-5", {"Title", "body", true, "alertKind", "crisis", "t"}, std::nullopt, {}},
             Once<std::optional<NotificationError>>([&](std::optional<NotificationError> error) { result = error; },
                                                    std::nullopt));
  spinUntil([&] { return result.has_value(); }, 5.0);
  return result;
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
  DesktopNotificationCenter center(optionsFor("org.quellmoor.portal"), defaults, log);
  const auto result = addCrisisAlertAndWait(center);
  ASSERT_TRUE(result) << "no answer";
  ASSERT_TRUE(*result) << "an error, not success";
  EXPECT_EQ((*result)->domain, "QLMNotificationServer");
  EXPECT_EQ(center.shownCount(), 0u);
  g_bus_unown_name(owner);
  g_dbus_connection_unregister_object(bus, registration);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

// A notification server of its own connection: shows every notification as
// id 7 and signals as a server does when the user clicks it.
class StandInServer {
 public:
  StandInServer() : connection_(test::ownSessionConnection()) {
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method></interface></node>";
    node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable table{
        +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer) {
          if (g_strcmp0(method, "Notify") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
          } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "qlm", "1", "1.2"));
          } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr,
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      node_->interfaces[0], &table, nullptr, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          nullptr, nullptr, nullptr, nullptr);
    spinUntil([] { return Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
  ~StandInServer() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_node_info_unref(node_);
    g_object_unref(connection_);
    spinUntil([] { return !Dunst::ownerOf("org.freedesktop.Notifications"); }, 5.0);
  }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  static void emit(GDBusConnection* from, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(from, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }
  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

TEST(DesktopNotifications, AClickHandsOnTheServersActivationTokenForOursFromTheServerOnly) {
  StandInServer server;
  GDBusConnection* impostor = test::ownSessionConnection();
  ASSERT_NE(impostor, nullptr);
  MemoryDefaults defaults;
  LinesLog log;
  DesktopNotificationCenter center(optionsFor("org.quellmoor.portal"), defaults, log);
  std::vector<std::string> heard;
  center.activationToken = [&](const std::string& token) { heard.push_back("token " + token); };
  center.clicked = [&] { heard.push_back("clicked"); };
  const auto result = addCrisisAlertAndWait(center);
  ASSERT_TRUE(result) << "no answer";
  ASSERT_FALSE(*result);
  StandInServer::emit(impostor, "ActivationToken", g_variant_new("(us)", 7u, "from-an-impostor"));
  StandInServer::emit(server.connection(), "ActivationToken", g_variant_new("(us)", 99u, "not-ours"));
  StandInServer::emit(server.connection(), "ActivationToken", g_variant_new("(us)", 7u, "the-servers"));
  StandInServer::emit(server.connection(), "ActionInvoked", g_variant_new("(us)", 7u, "default"));
  ASSERT_TRUE(spinUntil([&] { return !heard.empty() && heard.back() == "clicked"; }, 5.0));
  spinFor(0.1);
  EXPECT_EQ(heard, (std::vector<std::string>{"token the-servers", "clicked"}))
      << "the owner's token for our notification, before the click is handed on";
  g_object_unref(impostor);
}

// The platform's own center and windows: the click's token reaches the
// present that brings the main window forward, once.
class NotificationActivationE2e : public qlm::gtk::test::GtkE2eTest {};

TEST_F(NotificationActivationE2e, TheClicksTokenGoesWithThePresentOfTheMainWindowOnce) {
  StandInServer server;
  auto window = makeWindow("Main");
  auto& center = platform->desktopNotifications();
  center.clicked = [&] { platform->application().activate(); };
  const auto result = addCrisisAlertAndWait(center);
  ASSERT_TRUE(result) << "no answer";
  ASSERT_FALSE(*result);
  StandInServer::emit(server.connection(), "ActivationToken", g_variant_new("(us)", 7u, "the-servers"));
  StandInServer::emit(server.connection(), "ActionInvoked", g_variant_new("(us)", 7u, "default"));
  ASSERT_TRUE(spinUntil([&] { return platform->shell().lastPresentToken() == "the-servers"; }, 5.0))
      << "the present after the click had \"" << platform->shell().lastPresentToken() << "\"";
  platform->application().activate();
  EXPECT_EQ(platform->shell().lastPresentToken(), "") << "a token is used once";
  center.clicked = nullptr;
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
  auto options = optionsFor("org.quellmoor.portal");
  options.currentDesktops = "GNOME";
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

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

NotificationRequest reminderIn(const std::string& id, double seconds, const std::string& title = "Journal") {
  return {"qlm-reminder-" + id, {title, "A moment for your journal.", true, "kind", "journal", "t"}, seconds, {}};
}

Once<std::optional<NotificationError>> noAnswer() {
  return Once<std::optional<NotificationError>>([](std::optional<NotificationError>) {}, std::nullopt);
}

// A page that resends its full schedule 40 times in under 300 ms: the
// service manager's timer is rewritten once at the start and once after the burst.
TEST(DesktopNotifications, ABurstOfSchedulesRewritesThePersistentTimerOnce) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-burst";
  fs::remove_all(folder);
  qlm::test::ServiceManagerStandIn manager;
  ASSERT_TRUE(spinUntil([] { return Dunst::ownerOf("org.freedesktop.systemd1"); }, 5.0));
  const std::string applicationId = "org.quellmoor.flood";
  auto options = optionsFor(applicationId, folder / "pending-notifications.json");
  options.deliverCommand = DeliverCommand{"/bin/true", {"--deliver-pending"}, desktopEnvironment()};
  MemoryDefaults defaults;
  LinesLog log;
  const auto unitFolders = userTimerFolders(applicationId);
  ASSERT_TRUE(unitFolders) << "the test session sets XDG_RUNTIME_DIR";
  const auto timerFile = unitFolders->units / (userTimerStem(applicationId) + ".timer");
  {
    DesktopNotificationCenter center(options, defaults, log);
    center.setDelegate({});
    const gint64 burstStart = g_get_monotonic_time();
    for (int schedule = 0; schedule < 40; ++schedule) {
      center.removeAllPendingRequests();
      for (int i = 0; i < 64; ++i) {
        center.add(reminderIn("r" + std::to_string(i), 3600.0 + schedule * 100 + i), noAnswer());
      }
      spinFor(0.007);
    }
    // One more per interval should a slow machine stretch the burst past one.
    const auto burstMs = (g_get_monotonic_time() - burstStart) / 1000;
    const auto bound = 2u + static_cast<std::size_t>(burstMs / scheduleRewriteIntervalMs);
    spinFor(1.5);
    std::cerr << "[qlm-test] 40 schedules of 64 in " << burstMs << " ms: " << center.timerRewrites()
              << " timer rewrites, " << manager.calls.size() << " service manager calls\n";
    EXPECT_GE(center.timerRewrites(), 2u) << "the first schedule, then the last of the burst";
    EXPECT_LE(center.timerRewrites(), bound);
    EXPECT_EQ(manager.count("Reload"), center.timerRewrites());
    EXPECT_EQ(manager.count("RestartUnit"), center.timerRewrites());
    EXPECT_EQ(manager.count("StartTransientUnit") + manager.count("StopUnit"), 0u);
    EXPECT_EQ(occurrences(readText(timerFile), "OnCalendar="), 64u) << "the last schedule's times";
    EXPECT_EQ(linux_backend::PendingStore(folder / "pending-notifications.json").read().size(), 64u);
    EXPECT_TRUE(fs::is_symlink(unitFolders->units / "timers.target.wants" / timerFile.filename()))
        << "started at each log-in";
    ASSERT_TRUE(unitFolders->stamps);
    EXPECT_TRUE(fs::is_regular_file(*unitFolders->stamps / ("stamp-" + timerFile.filename().string())))
        << "a time missed before the timer ever ran is caught up too";
    gchar* analyze = g_find_program_in_path("systemd-analyze");
    if (analyze) {
      const auto service = unitFolders->units / (userTimerStem(applicationId) + ".service");
      const std::string timerPath = timerFile.string();
      const std::string servicePath = service.string();
      const gchar* argv[] = {analyze, "verify", "--man=no", timerPath.c_str(), servicePath.c_str(), nullptr};
      gint status = -1;
      gchar* err = nullptr;
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                   &err, &status, nullptr);
      EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
      g_free(err);
      g_free(analyze);
    }

    center.removeAllPendingRequests();
    ASSERT_TRUE(spinUntil([&] { return manager.count("StopUnit") == 1; }, 5.0));
    EXPECT_FALSE(fs::exists(timerFile)) << "nothing waits: the timer goes";
    EXPECT_FALSE(fs::exists(unitFolders->units / "timers.target.wants" / timerFile.filename()));
  }
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Suspend stops the monotonic clock, not the wall clock: a reminder whose
// time passed while the machine slept shows when it wakes, and the service
// manager's wake-up of a running app shows what is due too.
TEST_F(DunstNotifications, AReminderWhoseTimePassedMeanwhileShowsAtTheWakeUp) {
  struct Row {
    const char* name;
    bool bySleepSignal;
  };
  for (const Row row : {Row{"sleep", true}, Row{"timer", false}}) {
    SCOPED_TRACE(row.name);
    const fs::path rowFolder = folder / row.name;
    const Dunst server(rowFolder / "server");
    qlm::test::LogindStandIn logind;
    ASSERT_TRUE(spinUntil([] { return Dunst::ownerOf("org.freedesktop.login1"); }, 5.0));
    std::int64_t movedMs = 0;
    auto options = optionsFor("org.quellmoor.wake", rowFolder / "pending-notifications.json");
    options.loginBus = G_BUS_TYPE_SESSION;
    options.wallClock = [&] { return nowMs() + movedMs; };
    MemoryDefaults rowDefaults;  // each row starts as a fresh app
    LinesLog rowLog;
    DesktopNotificationCenter center(options, rowDefaults, rowLog);
    center.setDelegate({});
    center.add(reminderIn("wake", 3600.0, "Due in an hour"), noAnswer());
    spinFor(0.5);
    ASSERT_TRUE(linesOf(server.shown).empty());
    movedMs = 2 * 3600 * 1000;  // two hours asleep; the process saw none of it
    if (row.bySleepSignal) {
      logind.prepareForSleep(true);
      logind.prepareForSleep(false);
    } else {
      center.deliverDue();
    }
    ASSERT_TRUE(spinUntil([&] { return !linesOf(server.shown).empty(); }, 5.0)) << "shown at the wake-up";
    const auto line = linesOf(server.shown).front();
    EXPECT_EQ(line.rfind("Due in an hour|A moment for your journal./Due ", 0), 0u) << "marked with its time: " << line;
    spinFor(0.3);
    EXPECT_EQ(linesOf(server.shown).size(), 1u) << "once";
  }
}

// What a deliver-only start (or an earlier run) showed is closed by a later
// process, on the same server only: an id of another server is someone else's.
TEST_F(DunstNotifications, SwitchingOffClosesWhatAnEarlierProcessShowedOnTheSameServer) {
  startDunst();
  const auto shownPath = folder / "shown-notifications.json";
  auto options = optionsFor("org.quellmoor.portal");
  options.shownStorePath = shownPath;
  {
    DesktopNotificationCenter deliverOnly(options, defaults, log);
    deliverOnly.add({"qlm-reminder-now", {"Journal", "body", true, "kind", "journal", "t"}, std::nullopt, {}},
                    noAnswer());
    ASSERT_TRUE(spinUntil([&] { return linux_backend::ShownStore(shownPath).read().size() == 1; }, 5.0))
        << "the shown one is remembered with its server: " << log.lines.size();
  }
  // Another program's notification, and an entry naming it under another server.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "other", 0u, "", "Someone else's", "", nullptr, nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_TRUE(reply);
  std::uint32_t foreignId = 0;
  g_variant_get(reply, "(u)", &foreignId);
  g_variant_unref(reply);
  g_object_unref(bus);
  auto kept = linux_backend::ShownStore(shownPath).read();
  ASSERT_EQ(kept.size(), 1u);
  auto stale = kept[0];
  stale.id = foreignId;
  stale.server.owner = ":1.9999";  // the same server program, restarted
  kept.push_back(stale);
  ASSERT_TRUE(linux_backend::ShownStore(shownPath).write(kept));
  ASSERT_TRUE(spinUntil([] { return dunstCount("displayed") == 2; }, 5.0));

  DesktopNotificationCenter later(options, defaults, log);
  later.removeAllDeliveredNotifications();
  EXPECT_TRUE(spinUntil([] { return dunstCount("displayed") == 1; }, 5.0)) << "the earlier process's one is closed";
  spinFor(0.5);
  EXPECT_EQ(dunstCount("displayed"), 1) << "another server's id is left alone";
  EXPECT_TRUE(linux_backend::ShownStore(shownPath).read().empty());
}

// The service manager in a thread of its own, as another process would be:
// the app's last calls when it quits are waited for.
class ServiceManagerThread {
 public:
  ServiceManagerThread()
      : thread_([this] {
          GMainContext* context = g_main_context_new();
          g_main_context_push_thread_default(context);
          {
            qlm::test::ServiceManagerStandIn manager;
            ready_ = true;
            while (!stop_) {
              if (!g_main_context_iteration(context, FALSE)) g_usleep(1000);
            }
            calls_ = manager.calls;
          }
          g_main_context_pop_thread_default(context);
          g_main_context_unref(context);
        }) {}
  std::vector<qlm::test::ServiceManagerStandIn::Call> stop() {
    stop_ = true;
    thread_.join();
    return calls_;
  }
  bool ready() const { return ready_; }

 private:
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::vector<qlm::test::ServiceManagerStandIn::Call> calls_;
  std::thread thread_;
};

TEST(DesktopNotifications, AScheduleChangedJustBeforeQuittingStillReachesTheTimer) {
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-quit";
  fs::remove_all(folder);
  ServiceManagerThread manager;
  ASSERT_TRUE(spinUntil([&] { return manager.ready() && Dunst::ownerOf("org.freedesktop.systemd1"); }, 5.0));
  const std::string applicationId = "org.quellmoor.quit";
  auto options = optionsFor(applicationId, folder / "pending-notifications.json");
  options.deliverCommand = DeliverCommand{"/bin/true", {"--deliver-pending"}, desktopEnvironment()};
  MemoryDefaults defaults;
  LinesLog log;
  {
    DesktopNotificationCenter center(options, defaults, log);
    center.setDelegate({});
    center.add(reminderIn("first", 3600.0), noAnswer());
    spinFor(0.3);
    center.add(reminderIn("second", 7200.0), noAnswer());
  }  // quits within the interval, and runs no main loop after
  const auto calls = manager.stop();
  std::size_t restarts = 0;
  for (const auto& call : calls) restarts += call.method == "RestartUnit" ? 1 : 0;
  EXPECT_EQ(restarts, 2u) << "the last schedule is running, not only written";
  const auto folders = userTimerFolders(applicationId);
  ASSERT_TRUE(folders);
  EXPECT_EQ(occurrences(readText(folders->units / (userTimerStem(applicationId) + ".timer")), "OnCalendar="), 2u);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Hidden, the app has no window and no Dock icon here: a notification says
// it still runs, and its action brings the windows back and withdraws it.
class HiddenNoticeE2e : public test::GtkE2eTest {
 protected:
  // GLib's freedesktop client, which reaches dunst. Set before the toolkit
  // starts, and in this test only: elsewhere a hide must not start a
  // notification server by activation on the shared bus.
  void SetUp() override {
    g_setenv("GNOTIFICATION_BACKEND", "freedesktop", TRUE);
    GtkE2eTest::SetUp();
  }
};

TEST_F(HiddenNoticeE2e, HidingPostsANoticeWhoseActionShowsTheAppAgain) {
  if (auto why = qlm::gtk::test::x11Only("dunst, the real notification server, needs X11 or wlr layer-shell");
      !why.empty())
    GTEST_SKIP() << why;
  const fs::path folder = fs::path(QLM_TEST_HOME) / "notifications-hidden";
  fs::remove_all(folder);
  Dunst server(folder / "server");
  g_set_application_name("Quellmoor");
  auto window = makeWindow("Main");
  window->makeKeyAndOrderFront();
  auto& app = platform->gtkApplication();
  app.hide();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())));
  EXPECT_TRUE(spinUntil(
      [&] {
        return linesOf(server.shown) ==
               std::vector<std::string>{
                   "Quellmoor is still running|Its windows are hidden. Choose Show to bring them back."};
      },
      10.0));  // dunst may be slow to start on a loaded machine
  g_action_group_activate_action(G_ACTION_GROUP(application), "qlm-show", nullptr);
  EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())); }));
  EXPECT_TRUE(spinUntil([] { return dunstCount("displayed") == 0; }, 5.0)) << "withdrawn once the app shows again";
}

}  // namespace
}  // namespace qlm::gtk
