// The portal app's reminder timer taken away with its data: real files in the
// scratch root and a stand-in user service manager on a private bus.
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/scratch_root.hpp"
#include "uninstaller/linux/linux_removal.hpp"
#include "uninstaller/tests/bus_stand_in.hpp"

namespace qlm {
namespace {

namespace fs = std::filesystem;

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="StopUnit">
      <arg name="name" type="s" direction="in"/>
      <arg name="mode" type="s" direction="in"/>
      <arg name="job" type="o" direction="out"/>
    </method>
    <method name="ResetFailedUnit">
      <arg name="name" type="s" direction="in"/>
    </method>
    <method name="Reload"/>
  </interface>
</node>)";

// Answers as the user's manager does: a unit it has not loaded is
// "NoSuchUnit"; a unit in `refuse` is refused. Each call is recorded with
// whether `watched` was on disk at that moment.
class StandInServiceManager : public test::BusStandIn {
 public:
  struct Call {
    std::string method;
    std::string unit;
    bool watchedThere = false;
    bool operator==(const Call&) const = default;
  };

  StandInServiceManager(std::set<std::string> loaded, std::set<std::string> refuse, std::string watched)
      : loaded_(std::move(loaded)), refuse_(std::move(refuse)), watched_(std::move(watched)) {
    start(introspection, "org.freedesktop.systemd1", [this](GDBusConnection* connection, GDBusNodeInfo* node) {
      static const GDBusInterfaceVTable vtable{&StandInServiceManager::call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/systemd1", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
    });
  }
  ~StandInServiceManager() { stop(); }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<StandInServiceManager*>(data);
    std::lock_guard lock(self.mutex_);
    std::string name = method;
    std::string unit;
    if (name != "Reload") {
      const gchar* text = nullptr;
      g_variant_get_child(parameters, 0, "&s", &text);
      unit = text;
    }
    self.calls_.push_back({name, unit, test::exists(self.watched_)});
    if (name == "Reload") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (self.refuse_.count(unit) > 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "refused");
    } else if (self.loaded_.count(unit) == 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.systemd1.NoSuchUnit", "not loaded");
    } else if (name == "StopUnit") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/systemd1/job/1"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::set<std::string> loaded_;
  std::set<std::string> refuse_;
  std::string watched_;
  std::vector<Call> calls_;
};

const std::string units = test::home + "/.config/systemd/user/";
const std::string wants = units + "timers.target.wants/";
const std::string stamps = test::home + "/.local/share/systemd/timers/";
const std::string runtime = test::home + "/run/";
const std::string clientTimer = "org.quellmoor.portal-notifications.timer";
const std::string clientService = "org.quellmoor.portal-notifications.service";

// What the app writes for a schedule, as it writes it.
void writeTimerOf(const std::string& bundleID) {
  const std::string stem = bundleID + "-notifications";
  test::writeFile(units + stem + ".timer", "[Timer]\nOnCalendar=2025-03-02 09:00:00 UTC\nPersistent=true\n");
  test::writeFile(units + stem + ".service", "[Service]\nExecStart=\"/Applications/Quellmoor.app/Contents/MacOS/Q\"\n");
  test::makeFolders(wants);
  fs::create_symlink("../" + stem + ".timer", wants + stem + ".timer");
  test::writeFile(stamps + "stamp-" + stem + ".timer", "");
  test::writeFile(runtime + bundleID + "/notifications.env", "DISPLAY=':0'\n");
  test::writeFile(runtime + bundleID + "/shown-notifications.json", "[]");
}

class ReminderTimer : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::scratchRootReady()) GTEST_SKIP() << "needs a private mount namespace (run as root)";
    test::clearScratch();
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // a private session bus for this process alone
  }
  void TearDown() override {
    if (bus_ == nullptr) return;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  LinuxRemoval removal() {
    LinuxRemovalSettings settings;
    settings.folders = UserFolders::fromEnvironment(test::home);
    settings.folders.runtime = test::home + "/run";
    return LinuxRemoval(settings);
  }
  const std::string watched = units + clientTimer;
  const std::optional<TimerRemoval> removed{TimerRemoval{units + clientTimer, true}};

 private:
  GTestDBus* bus_ = nullptr;
};

TEST_F(ReminderTimer, IsStoppedThenOnlyItsOwnNamesGoThenTheManagerReloads) {
  writeTimerOf("org.quellmoor.portal");
  writeTimerOf("org.quellmoor.admin");
  for (const auto& lookalike :
       {units + "org.quellmoor.portal2-notifications.timer", units + "org.quellmoor.portal-notifications.timer.bak",
        stamps + "stamp-other.timer", runtime + "org.quellmoor.portal2/notifications.env"})
    test::writeFile(lookalike, "x");
  test::writeFile(test::home + "/outside/keep.txt", "mine");
  fs::create_symlink(test::home + "/outside/keep.txt", runtime + "org.quellmoor.portal/escape");
  fs::create_directory_symlink(test::home + "/outside", runtime + "org.quellmoor.portal/folder");
  test::makeFolders(runtime + "org.quellmoor.portal/nested/deeper");
  fs::create_symlink(test::home + "/outside/keep.txt", runtime + "org.quellmoor.portal/nested/deeper/escape");
  StandInServiceManager manager({clientTimer, clientService}, {}, watched);
  ASSERT_TRUE(manager.ready());

  EXPECT_EQ(removal().removeReminderTimer("org.quellmoor.portal"), removed);

  using Call = StandInServiceManager::Call;
  EXPECT_EQ(manager.calls(), (std::vector<Call>{{"StopUnit", clientTimer, true},
                                                {"StopUnit", clientService, true},
                                                {"Reload", "", false},
                                                {"ResetFailedUnit", clientService, false}}))
      << "stopped while its files are there, reloaded once they are gone";
  for (const auto& gone : {units + clientTimer, units + clientService, wants + clientTimer,
                           stamps + "stamp-" + clientTimer, runtime + "org.quellmoor.portal"})
    EXPECT_FALSE(test::exists(gone)) << gone;
  EXPECT_EQ(test::readText(test::home + "/outside/keep.txt"), "mine") << "links inside went as links";
  for (const auto& kept :
       {units + "org.quellmoor.admin-notifications.timer", wants + "org.quellmoor.admin-notifications.timer",
        stamps + "stamp-org.quellmoor.admin-notifications.timer",
        runtime + "org.quellmoor.admin/shown-notifications.json", units + "org.quellmoor.portal2-notifications.timer",
        units + "org.quellmoor.portal-notifications.timer.bak", stamps + "stamp-other.timer",
        runtime + "org.quellmoor.portal2/notifications.env"})
    EXPECT_TRUE(test::exists(kept)) << kept;
}

TEST_F(ReminderTimer, LinkedUnitsAndRuntimeFolderGoAsLinksOnly) {
  test::writeFile(test::home + "/dotfiles/units.timer", "[Timer]\n");
  test::writeFile(test::home + "/elsewhere/shown-notifications.json", "[]");
  test::makeFolders(units);
  test::makeFolders(runtime);
  fs::create_symlink(test::home + "/dotfiles/units.timer", units + clientTimer);
  fs::create_directory_symlink(test::home + "/elsewhere", runtime + "org.quellmoor.portal");
  test::makeFolders(wants);
  fs::create_symlink("../gone.timer", wants + clientTimer);  // dangling

  EXPECT_EQ(removal().removeReminderTimer("org.quellmoor.portal"), removed) << "no manager on the bus";
  EXPECT_FALSE(test::exists(units + clientTimer));
  EXPECT_FALSE(test::exists(runtime + "org.quellmoor.portal"));
  EXPECT_FALSE(test::exists(wants + clientTimer));
  EXPECT_TRUE(test::exists(test::home + "/dotfiles/units.timer"));
  EXPECT_TRUE(test::exists(test::home + "/elsewhere/shown-notifications.json"));
}

TEST_F(ReminderTimer, NothingOfItThereAsksTheManagerNothing) {
  test::writeFile(units + "org.quellmoor.admin-notifications.timer", "[Timer]\n");
  StandInServiceManager manager({}, {}, watched);
  ASSERT_TRUE(manager.ready());
  EXPECT_EQ(removal().removeReminderTimer("org.quellmoor.portal"), std::nullopt);
  EXPECT_EQ(removal().removeReminderTimer("../org.quellmoor.admin"), std::nullopt) << "only plain bundle ids";
  EXPECT_TRUE(manager.calls().empty());
  EXPECT_TRUE(test::exists(units + "org.quellmoor.admin-notifications.timer"));
}

TEST_F(ReminderTimer, WhatTheManagerSaysDecidesWhetherItStopped) {
  struct Row {
    std::set<std::string> loaded, refuse;
    bool removed;
    const char* why;
  };
  const Row rows[] = {
      {{}, {}, true, "not loaded: nothing runs"},
      {{clientTimer}, {clientTimer}, false, "the manager keeps the timer running"},
      {{clientTimer, clientService}, {clientService}, false, "the manager keeps the service running"},
  };
  for (const auto& row : rows) {
    writeTimerOf("org.quellmoor.portal");
    StandInServiceManager manager(row.loaded, row.refuse, watched);
    ASSERT_TRUE(manager.ready());
    auto result = removal().removeReminderTimer("org.quellmoor.portal");
    ASSERT_TRUE(result) << row.why;
    EXPECT_EQ(result->removed, row.removed) << row.why;
    EXPECT_FALSE(test::exists(units + clientTimer)) << row.why << ": the files go all the same";
    EXPECT_FALSE(test::exists(runtime + "org.quellmoor.portal")) << row.why;
    EXPECT_EQ(manager.calls().size(), 4u) << row.why;
    test::clearScratch();
  }
}

TEST_F(ReminderTimer, AUnitThatCannotBeRemovedIsAFailureAndTheRestStillGoes) {
  writeTimerOf("org.quellmoor.portal");
  ::chmod(units.c_str(), 0555);
  std::optional<TimerRemoval> result;
  {
    test::WithoutFileOverride asUser;
    ASSERT_TRUE(asUser.active());
    result = removal().removeReminderTimer("org.quellmoor.portal");
  }
  ::chmod(units.c_str(), 0755);
  EXPECT_EQ(result, (std::optional<TimerRemoval>{TimerRemoval{units + clientTimer, false}}));
  EXPECT_TRUE(test::exists(units + clientTimer));
  EXPECT_FALSE(test::exists(wants + clientTimer));
  EXPECT_FALSE(test::exists(stamps + "stamp-" + clientTimer));
  EXPECT_FALSE(test::exists(runtime + "org.quellmoor.portal"));
}

}  // namespace
}  // namespace qlm
