// Deleting keychain items against a stand-in Secret Service on a private bus
// that refuses one deletion, which the real keyring never does on demand.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "uninstaller/linux/secret_items.hpp"
#include "uninstaller/tests/bus_stand_in.hpp"

namespace qlm {
namespace {

// connect() registers interfaces[0] on the service object and interfaces[1] on each item, so these
// two must stay in this order. GDBus turns away calls to methods not declared here before they
// reach call().
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete">
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
</node>)";

// Items of the portal's schema, by object path; refuses the first deletion
// of each service named in `refuse`.
class StandInSecretService : public test::BusStandIn {
 public:
  StandInSecretService(const std::map<std::string, int>& counts, std::set<std::string> refuse)
      : refuse_(std::move(refuse)) {
    int next = 0;
    for (const auto& [service, count] : counts) {
      for (int i = 0; i < count; ++i) {
        items_["/org/freedesktop/secrets/collection/login/" + std::to_string(++next)] = service;
      }
    }
    start(introspection, "org.freedesktop.secrets", [this](GDBusConnection* connection, GDBusNodeInfo* node) {
      static const GDBusInterfaceVTable vtable{
          &StandInSecretService::call, &StandInSecretService::property, nullptr, {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/secrets", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      for (const auto& [path, service] : items_) {
        g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[1], &vtable, this, nullptr,
                                          nullptr);
      }
    });
  }
  ~StandInSecretService() { stop(); }
  std::map<std::string, int> remaining() {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> counts;
    for (const auto& [path, service] : items_) ++counts[service];
    return counts;
  }

 private:
  static void call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<StandInSecretService*>(data);
    std::lock_guard lock(self.mutex_);
    std::string name = method;
    if (name == "SearchItems") {
      GVariantBuilder unlocked;
      g_variant_builder_init(&unlocked, G_VARIANT_TYPE("ao"));
      GVariant* attributes = g_variant_get_child_value(parameters, 0);
      const gchar* wanted = nullptr;
      g_variant_lookup(attributes, "service", "&s", &wanted);
      for (const auto& [item, service] : self.items_) {
        if (wanted == nullptr || service == wanted) g_variant_builder_add(&unlocked, "o", item.c_str());
      }
      g_variant_unref(attributes);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", &unlocked, nullptr));
    } else if (name == "Unlock") {
      GVariant* objects = g_variant_get_child_value(parameters, 0);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", objects, "/"));
      g_variant_unref(objects);  // the tuple took its own reference
    } else if (name == "Delete") {
      auto found = self.items_.find(path);
      if (found == self.items_.end()) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.NoSuchObject", "gone");
      } else if (self.refuse_.erase(found->second) > 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "refused");
      } else {
        self.items_.erase(found);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
      }
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                            GError**, gpointer data) {
    auto& self = *static_cast<StandInSecretService*>(data);
    std::lock_guard lock(self.mutex_);
    std::string property = name;
    if (property == "Collections") return g_variant_new_objv(nullptr, 0);
    if (property == "Locked") return g_variant_new_boolean(FALSE);
    if (property == "Label") return g_variant_new_string("item");
    if (property == "Created" || property == "Modified") return g_variant_new_uint64(0);
    // Whatever is left is Attributes. An item deleted in the meantime gives an empty dictionary,
    // not an error.
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    auto found = self.items_.find(path);
    if (found != self.items_.end()) {
      g_variant_builder_add(&attributes, "{ss}", "service", found->second.c_str());
      g_variant_builder_add(&attributes, "{ss}", "account", "a");
      g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "org.quellmoor.Keychain");
    }
    return g_variant_builder_end(&attributes);
  }

  std::map<std::string, std::string> items_;  // path -> service
  std::set<std::string> refuse_;
};

TEST(KeychainRemoval, AServiceWhoseFirstDeletionIsRefusedFailsButTheNextIsStillTried) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);  // a private session bus for this process alone
  {
    // The surrounding block ends the service and joins its thread before the bus goes down beneath
    // it.
    StandInSecretService keyring({{"org.quellmoor.staff-device-key.credential", 2},
                                  {"org.quellmoor.staff-device-key.biometry", 3},
                                  {"org.quellmoor.staff-device-key.enclave", 1}},
                                 {"org.quellmoor.staff-device-key.credential"});
    ASSERT_TRUE(keyring.ready());
    EXPECT_FALSE(
        removeSecretItems({"org.quellmoor.staff-device-key.credential", "org.quellmoor.staff-device-key.biometry",
                           "org.quellmoor.staff-device-key.enclave"}));
    EXPECT_EQ(keyring.remaining(), (std::map<std::string, int>{{"org.quellmoor.staff-device-key.credential", 2}}))
        << "the refused service ends at its refusal; the services after it are emptied";
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace qlm
