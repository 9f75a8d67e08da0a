#include "portal/platform/linux/gtk/tests/fprintd_standin.hpp"

#include <gio/gio.h>

#include <condition_variable>

namespace qlm::gtk::test {

namespace {
// The order of the two interfaces matters, because the registration picks them by position: 0 is
// the manager, 1 the device.
constexpr const char* introspection = R"(<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="net.reactivated.Fprint.Device">
    <method name="ListEnrolledFingers"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>)";
constexpr const char* devicePath = "/net/reactivated/Fprint/Device/0";

struct Call {
  FprintdStandIn::State* state;
  GDBusConnection* connection;
};

void error(GDBusMethodInvocation* invocation, const char* name, const char* text) {
  g_dbus_method_invocation_return_dbus_error(invocation, name, text);
}

void emitStatus(GDBusConnection* connection, const std::string& result) {
  g_dbus_connection_emit_signal(connection, nullptr, devicePath, "net.reactivated.Fprint.Device", "VerifyStatus",
                                g_variant_new("(sb)", result.c_str(), TRUE), nullptr);
}

void handle(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& state = *static_cast<FprintdStandIn::State*>(data);
  std::unique_lock lock(state.mutex);
  const std::string name = method;
  if (name == "GetDefaultDevice") {
    if (!state.device) return error(invocation, "net.reactivated.Fprint.Error.NoSuchDevice", "No devices available");
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", devicePath));
  }
  if (name == "ListEnrolledFingers") {
    if (state.fingers.empty()) return error(invocation, "net.reactivated.Fprint.Error.NoEnrolledPrints", "none");
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& finger : state.fingers) g_variant_builder_add(&list, "s", finger.c_str());
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
  }
  if (name == "Claim") {
    if (state.claimed) return error(invocation, "net.reactivated.Fprint.Error.AlreadyInUse", "claimed");
    state.claimed = true;
    ++state.claims;
  } else if (name == "Release") {
    state.claimed = false;
    ++state.releases;
  } else if (name == "VerifyStart") {
    if (!state.claimed) return error(invocation, "net.reactivated.Fprint.Error.ClaimDevice", "not claimed");
    if (state.matchThenRefuseStart) {
      // A match from the owner itself, but for a scan that never started.
      emitStatus(connection, "verify-match");
      return error(invocation, "net.reactivated.Fprint.Error.Internal", "could not start");
    }
    // As fprintd does: the scan's outcome comes after VerifyStart has answered.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (state.result) emitStatus(connection, *state.result);
    return;
  }
  (void)parameters;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}
}  // namespace

FprintdStandIn::FprintdStandIn(std::string address) {
  std::mutex started;
  std::condition_variable signal;
  bool done = false;
  thread_ = std::thread([&] {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GError* failure = nullptr;
    gchar* busAddress = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure)
                                        : g_strdup(address.c_str());
    GDBusConnection* connection = busAddress ? g_dbus_connection_new_for_address_sync(
                                                   busAddress,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &failure)
                                             : nullptr;
    g_free(busAddress);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    bool ok = false;
    if (connection && node) {
      static const GDBusInterfaceVTable vtable = {handle, nullptr, nullptr, {nullptr}};
      g_dbus_connection_register_object(connection, "/net/reactivated/Fprint/Manager", node->interfaces[0], &vtable,
                                        &state_, nullptr, nullptr);
      g_dbus_connection_register_object(connection, devicePath, node->interfaces[1], &vtable, &state_, nullptr,
                                        nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "net.reactivated.Fprint", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
          nullptr, nullptr);
      if (owned) {
        guint32 result = 0;
        g_variant_get(owned, "(u)", &result);
        ok = result == 1;
        g_variant_unref(owned);
      }
    }
    if (failure) g_error_free(failure);
    {
      std::lock_guard lock(started);
      loop_ = loop;
      connection_ = connection;
      ready_ = ok;
      done = true;
    }
    signal.notify_all();
    if (ok) g_main_loop_run(loop);
    if (node) g_dbus_node_info_unref(node);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  });
  std::unique_lock lock(started);
  signal.wait(lock, [&] { return done; });
}

// The registered objects point into state_, so the thread has to be finished before the members
// are destroyed.
FprintdStandIn::~FprintdStandIn() {
  if (loop_) g_main_loop_quit(loop_);
  if (thread_.joinable()) thread_.join();
}

void FprintdStandIn::setDevice(bool present) {
  std::lock_guard lock(state_.mutex);
  state_.device = present;
}
void FprintdStandIn::setFingers(std::vector<std::string> fingers) {
  std::lock_guard lock(state_.mutex);
  state_.fingers = std::move(fingers);
}
void FprintdStandIn::setScanResult(std::optional<std::string> result) {
  std::lock_guard lock(state_.mutex);
  state_.result = std::move(result);
}
int FprintdStandIn::claims() const {
  std::lock_guard lock(const_cast<std::mutex&>(state_.mutex));
  return state_.claims;
}
int FprintdStandIn::releases() const {
  std::lock_guard lock(const_cast<std::mutex&>(state_.mutex));
  return state_.releases;
}
void FprintdStandIn::setMatchThenRefuseStart(bool refuse) {
  std::lock_guard lock(state_.mutex);
  state_.matchThenRefuseStart = refuse;
}

void FprintdStandIn::releaseName() {
  if (!connection_) return;
  GVariant* released =
      g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ReleaseName", g_variant_new("(s)", "net.reactivated.Fprint"), G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (released) g_variant_unref(released);
}

std::string FprintdStandIn::uniqueName() const {
  const gchar* name = connection_ ? g_dbus_connection_get_unique_name(connection_) : nullptr;
  return name ? name : "";
}

bool FprintdStandIn::claimed() const {
  std::lock_guard lock(const_cast<std::mutex&>(state_.mutex));
  return state_.claimed;
}

}  // namespace qlm::gtk::test
