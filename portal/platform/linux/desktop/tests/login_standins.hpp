#pragma once
// Stand-ins on the test session's bus for the user's service manager (the
// calls the app makes for its timer, recorded) and for logind (its
// PrepareForSleep signal, sent on demand). Header-only: the app's own
// end-to-end tests use them too.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace qlm::test {

class ServiceManagerStandIn {
 public:
  struct Call {
    std::string method;
    std::string unit;  // empty for Reload
  };

  ServiceManagerStandIn() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    static const char* xml =
        "<node><interface name='org.freedesktop.systemd1.Manager'>"
        "<method name='Reload'/>"
        "<method name='RestartUnit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='o' direction='out'/></method>"
        "<method name='StopUnit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='o' direction='out'/></method>"
        "<method name='StartTransientUnit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='a(sv)' direction='in'/><arg type='a(sa(sv))' direction='in'/><arg type='o' "
        "direction='out'/></method></interface></node>";
    node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable table{&onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/systemd1", node_->interfaces[0], &table,
                                                      this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.systemd1", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                          nullptr, nullptr, nullptr);
  }
  ~ServiceManagerStandIn() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (node_) g_dbus_node_info_unref(node_);
    if (bus_) g_object_unref(bus_);
  }
  ServiceManagerStandIn(const ServiceManagerStandIn&) = delete;
  ServiceManagerStandIn& operator=(const ServiceManagerStandIn&) = delete;

  std::size_t count(const std::string& method) const {
    std::size_t n = 0;
    for (const auto& call : calls) n += call.method == method ? 1 : 0;
    return n;
  }
  std::vector<Call> calls;

 private:
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<ServiceManagerStandIn*>(data);
    Call call{method, {}};
    if (g_variant_n_children(parameters) > 0) {
      GVariant* first = g_variant_get_child_value(parameters, 0);
      if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING)) call.unit = g_variant_get_string(first, nullptr);
      g_variant_unref(first);
    }
    self->calls.push_back(call);
    if (call.method == "Reload") return g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/systemd1/job/1"));
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

// logind as far as sleeping goes: the name and its PrepareForSleep signal.
class LogindStandIn {
 public:
  LogindStandIn() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_) {
      owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                            nullptr, nullptr, nullptr);
    }
  }
  ~LogindStandIn() {
    if (owner_) g_bus_unown_name(owner_);
    if (bus_) g_object_unref(bus_);
  }
  LogindStandIn(const LogindStandIn&) = delete;
  LogindStandIn& operator=(const LogindStandIn&) = delete;

  void prepareForSleep(bool sleeping) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", g_variant_new("(b)", sleeping ? TRUE : FALSE), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  GDBusConnection* bus_ = nullptr;
  guint owner_ = 0;
};

}  // namespace qlm::test
