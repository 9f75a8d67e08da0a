#include "portal/platform/linux/tests/settings_portal_stand_in.hpp"

#include "portal/platform/linux/tests/session_connection.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace qlm::gtk::test {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

constexpr const char* portalXml = R"XML(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)XML";

bool ownName(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", portalName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;  // primary owner
}

// ReadAll's patterns: a namespace, or a prefix ending in '*'; none asks for all.
bool matches(const std::string& space, GVariant* patterns) {
  if (g_variant_n_children(patterns) == 0) return true;
  GVariantIter iter;
  g_variant_iter_init(&iter, patterns);
  const char* pattern = nullptr;
  while (g_variant_iter_next(&iter, "&s", &pattern)) {
    std::string_view wanted(pattern);
    if (wanted == space) return true;
    if (wanted.ends_with('*') && std::string_view(space).starts_with(wanted.substr(0, wanted.size() - 1))) return true;
  }
  return false;
}

}  // namespace

SettingsPortalStandIn::SettingsPortalStandIn(const std::vector<PortalSetting>& settings) {
  for (const auto& setting : settings)
    settings_.push_back({setting.space, setting.key, g_variant_ref_sink(setting.value)});
  std::promise<GDBusConnection*> owned;
  std::future<GDBusConnection*> ready = owned.get_future();
  thread_ = std::thread([this, owned = std::move(owned)]() mutable { serve(owned); });
  if (ready.wait_for(std::chrono::seconds(10)) == std::future_status::ready) connection_ = ready.get();
}

SettingsPortalStandIn::~SettingsPortalStandIn() {
  if (loop_ != nullptr)
    g_main_context_invoke(
        context_,
        +[](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
  if (thread_.joinable()) thread_.join();
  for (auto& setting : settings_) g_variant_unref(setting.value);
}

void SettingsPortalStandIn::serve(std::promise<GDBusConnection*>& owned) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GDBusConnection* connection = ownSessionConnection();
  guint registration = 0;
  bool named = false;
  if (connection != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &SettingsPortalStandIn::call, &SettingsPortalStandIn::property, nullptr, {}};
    registration =
        g_dbus_connection_register_object(connection, portalPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    named = ownName(connection);
  }
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  context_ = context;
  loop_ = named ? loop : nullptr;
  owned.set_value(named ? connection : nullptr);
  if (named) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  if (connection != nullptr) {
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

void SettingsPortalStandIn::change(const PortalSetting& setting) {
  GVariant* value = g_variant_ref_sink(setting.value);
  {
    std::lock_guard lock(mutex_);
    bool known = false;
    for (auto& held : settings_) {
      if (held.space != setting.space || held.key != setting.key) continue;
      g_variant_unref(held.value);
      held.value = g_variant_ref(value);
      known = true;
    }
    if (!known) settings_.push_back({setting.space, setting.key, g_variant_ref(value)});
  }
  if (connection_ != nullptr) announce(connection_, {setting.space, setting.key, value});
  g_variant_unref(value);
}

void SettingsPortalStandIn::announce(GDBusConnection* from, const PortalSetting& setting) {
  g_dbus_connection_emit_signal(from, nullptr, portalPath, settingsInterface, "SettingChanged",
                                g_variant_new("(ssv)", setting.space.c_str(), setting.key.c_str(), setting.value),
                                nullptr);
  g_dbus_connection_flush_sync(from, nullptr, nullptr);
}

GVariant* SettingsPortalStandIn::lookUp(const char* space, const char* key) {
  std::lock_guard lock(mutex_);
  for (const auto& setting : settings_)
    if (setting.space == space && setting.key == key) return g_variant_ref(setting.value);
  return nullptr;
}

GVariant* SettingsPortalStandIn::readAll(GVariant* patterns) {
  std::lock_guard lock(mutex_);
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
  std::vector<std::string> done;
  for (const auto& setting : settings_) {
    if (!matches(setting.space, patterns) || std::find(done.begin(), done.end(), setting.space) != done.end()) continue;
    done.push_back(setting.space);
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("a{sv}"));
    for (const auto& same : settings_)
      if (same.space == setting.space) g_variant_builder_add(&keys, "{sv}", same.key.c_str(), same.value);
    g_variant_builder_add(&all, "{sa{sv}}", setting.space.c_str(), &keys);
  }
  return g_variant_builder_end(&all);
}

void SettingsPortalStandIn::call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SettingsPortalStandIn*>(data);
  if (g_strcmp0(method, "ReadAll") == 0) {
    GVariant* patterns = g_variant_get_child_value(parameters, 0);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sa{sv}})", self->readAll(patterns)));
    g_variant_unref(patterns);
    return;
  }
  const char* space = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  GVariant* value = self->lookUp(space, key);
  if (value == nullptr) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  // Read, the older call, wraps the value once more.
  GVariant* answer = g_strcmp0(method, "Read") == 0 ? g_variant_new_variant(value) : value;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", answer));
  g_variant_unref(value);
}

GVariant* SettingsPortalStandIn::property(GDBusConnection*, const char*, const char*, const char*, const char*,
                                          GError**, gpointer) {
  return g_variant_new_uint32(2);
}

}  // namespace qlm::gtk::test
