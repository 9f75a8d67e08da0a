#include "portal/platform/linux/desktop/launcher_badge.hpp"

#include "portal/platform/linux/gobject_ptr.hpp"

#include <gio/gio.h>

namespace qlm::linux_backend {
namespace {

constexpr const char* introspection = R"XML(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query"><arg type="s" name="app_uri" direction="out"/><arg type="a{sv}" name="properties" direction="out"/></method>
    <signal name="Update"><arg type="s" name="app_uri"/><arg type="a{sv}" name="properties"/></signal>
  </interface>
</node>)XML";

}  // namespace

struct LauncherBadge::State {
  GObjectPtr<GDBusConnection> connection;
  std::string appUri;
  std::string objectPath;
  guint registration = 0;
  std::optional<std::int64_t> count;

  GVariant* properties() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    return g_variant_builder_end(&builder);
  }

  static void onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (g_strcmp0(method, "Query") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
      return;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(s@a{sv})", self->appUri.c_str(), self->properties()));
  }
};

LauncherBadge::LauncherBadge(GDBusConnection* connection, std::string desktopFileId)
    : state_(std::make_unique<State>()) {
  state_->connection = GObjectPtr<GDBusConnection>::ref(connection);
  state_->appUri = "application://" + desktopFileId;
  // The path libunity uses: one per app, from a hash of its URI.
  state_->objectPath = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(state_->appUri.c_str()));
  static const GDBusInterfaceVTable vtable = {State::onMethod, nullptr, nullptr, {}};
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  g_autoptr(GError) error = nullptr;
  state_->registration = g_dbus_connection_register_object(connection, state_->objectPath.c_str(), node->interfaces[0],
                                                           &vtable, state_.get(), nullptr, &error);
  if (state_->registration == 0) {
    g_printerr("[qlm] launcher entry not registered (%s %d)\n", g_quark_to_string(error->domain), error->code);
  }
}

LauncherBadge::~LauncherBadge() {
  if (state_->registration != 0) g_dbus_connection_unregister_object(state_->connection.get(), state_->registration);
}

std::unique_ptr<LauncherBadge> LauncherBadge::onSessionBus(std::string desktopFileId) {
  g_autoptr(GError) error = nullptr;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_printerr("[qlm] no session bus for the launcher badge (%s %d)\n", g_quark_to_string(error->domain), error->code);
    return nullptr;
  }
  return std::make_unique<LauncherBadge>(bus.get(), std::move(desktopFileId));
}

std::string LauncherBadge::appUri() const { return state_->appUri; }
std::string LauncherBadge::objectPath() const { return state_->objectPath; }

void LauncherBadge::setBadge(const std::optional<std::string>& label, std::int64_t count) {
  setCount(label ? std::optional<std::int64_t>(count) : std::nullopt);
}

void LauncherBadge::setCount(std::optional<std::int64_t> count) {
  state_->count = count;
  g_autoptr(GError) error = nullptr;
  if (!g_dbus_connection_emit_signal(
          state_->connection.get(), nullptr, state_->objectPath.c_str(), std::string(launcherEntryInterface).c_str(),
          "Update", g_variant_new("(s@a{sv})", state_->appUri.c_str(), state_->properties()), &error)) {
    g_printerr("[qlm] launcher badge not sent (%s %d)\n", g_quark_to_string(error->domain), error->code);
  }
}

}  // namespace qlm::linux_backend
