// Removing a package through a stand-in PackageKit on a private bus: what
// the real daemon cannot be made to do on cue, a removal that is still
// waiting (a password prompt left open, another program holding dpkg's
// lock) when the uninstaller's limit passes.
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "uninstaller/linux/package_kit.hpp"
#include "uninstaller/tests/bus_stand_in.hpp"

namespace qlm {
namespace {

using namespace std::chrono_literals;

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.PackageKit">
    <method name="CreateTransaction">
      <arg name="object_path" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.PackageKit.Transaction">
    <method name="SetHints"><arg name="hints" type="as" direction="in"/></method>
    <method name="Resolve">
      <arg name="filter" type="t" direction="in"/>
      <arg name="packages" type="as" direction="in"/>
    </method>
    <method name="RemovePackages">
      <arg name="transaction_flags" type="t" direction="in"/>
      <arg name="package_ids" type="as" direction="in"/>
      <arg name="allow_deps" type="b" direction="in"/>
      <arg name="autoremove" type="b" direction="in"/>
    </method>
    <method name="Cancel"/>
  </interface>
</node>)";

constexpr guint32 exitSuccess = 1;
constexpr guint32 exitFailed = 2;
constexpr guint32 exitCancelled = 3;
constexpr guint32 errorTransactionCancelled = 14;

// Resolves every name as installed and leaves a removal waiting; Cancel ends
// it with `exitOnCancel`, as PackageKit does with "cancelled" before dpkg
// runs and with the removal's own result once dpkg is under way.
class StandInPackageKit : public test::BusStandIn {
 public:
  explicit StandInPackageKit(guint32 exitOnCancel) : exitOnCancel_(exitOnCancel) {
    start(introspection, "org.freedesktop.PackageKit", [this](GDBusConnection* connection, GDBusNodeInfo* node) {
      connection_ = connection;
      static const GDBusInterfaceVTable vtable{&StandInPackageKit::call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/PackageKit", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      for (const char* path : {"/1", "/2"}) {
        g_dbus_connection_register_object(connection, path, node->interfaces[1], &vtable, this, nullptr, nullptr);
      }
    });
  }
  ~StandInPackageKit() { stop(); }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void emit(const gchar* path, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, path, "org.freedesktop.PackageKit.Transaction", signal,
                                  parameters, nullptr);
  }

  // The strings of the call's argument `index`.
  static std::string joined(GVariant* parameters, gsize index) {
    g_autoptr(GVariant) strings = g_variant_get_child_value(parameters, index);
    std::string line;
    GVariantIter iter;
    const gchar* item = nullptr;
    g_variant_iter_init(&iter, strings);
    while (g_variant_iter_next(&iter, "&s", &item)) line += std::string(" ") + item;
    return line;
  }

  static void call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<StandInPackageKit*>(data);
    std::string name = method;
    std::string line = name;
    if (name == "SetHints") line += joined(parameters, 0);
    if (name == "Resolve" || name == "RemovePackages") line += joined(parameters, 1);
    {
      std::lock_guard lock(self.mutex_);
      self.calls_.push_back(line);
    }
    if (name == "CreateTransaction") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", self.transactions_++ == 0 ? "/1" : "/2"));
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Resolve") {
      g_autoptr(GVariant) names = g_variant_get_child_value(parameters, 1);
      GVariantIter iter;
      const gchar* package = nullptr;
      g_variant_iter_init(&iter, names);
      while (g_variant_iter_next(&iter, "&s", &package)) {
        std::string id = std::string(package) + ";2.0.5;amd64;manual:local";
        self.emit(path, "Package", g_variant_new("(uss)", 1u, id.c_str(), "summary"));
      }
      self.emit(path, "Finished", g_variant_new("(uu)", exitSuccess, 10u));
    } else if (name == "Cancel") {
      if (self.exitOnCancel_ == exitCancelled) {
        self.emit(path, "ErrorCode", g_variant_new("(us)", errorTransactionCancelled, "cancelled"));
      }
      self.emit(path, "Finished", g_variant_new("(uu)", self.exitOnCancel_, 10u));
    }
  }

  guint32 exitOnCancel_;
  int transactions_ = 0;
  std::vector<std::string> calls_;
  GDBusConnection* connection_ = nullptr;  // the stand-in's own, for its signals
};

struct LateRemoval {
  const char* name;
  guint32 exitOnCancel;
  bool removed;
};
void PrintTo(const LateRemoval& removal, std::ostream* out) { *out << removal.name; }

class PackageKitLimit : public testing::TestWithParam<LateRemoval> {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // a private session bus, where the stand-in serves
    // The code under test takes it for the system bus.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), TRUE);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};

// A removal still waiting at the limit is cancelled, never left to go on
// after the report; what PackageKit then says it did is what counts.
TEST_P(PackageKitLimit, ARemovalStillWaitingAtTheLimitIsCancelled) {
  StandInPackageKit packageKit(GetParam().exitOnCancel);
  ASSERT_TRUE(packageKit.ready());
  EXPECT_EQ(removeWithPackageKit({"quellmoor:amd64"}, 1s), GetParam().removed);
  EXPECT_EQ(packageKit.calls(), (std::vector<std::string>{
                                    "CreateTransaction",
                                    "SetHints interactive=true",
                                    "Resolve quellmoor",
                                    "CreateTransaction",
                                    "SetHints interactive=true",
                                    "RemovePackages quellmoor;2.0.5;amd64;manual:local",
                                    "Cancel",
                                }));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageKitLimit,
                         testing::Values(LateRemoval{"CancelledBeforeDpkgRan", exitCancelled, false},
                                         LateRemoval{"FinishedByDpkgAnyway", exitSuccess, true},
                                         LateRemoval{"FailedInDpkg", exitFailed, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qlm
