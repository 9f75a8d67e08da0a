#include "portal/platform/linux/desktop/gtk_colour_scheme.hpp"

#include "portal/platform/linux/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

namespace qlm::gtk {

namespace {
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* colourSchemeKey = "color-scheme";

// The portal's value: 1 prefers dark, 2 prefers light, 0 says nothing.
std::optional<bool> darkFromPortal(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  // Some portals wrap the value in one more variant.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    auto dark = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) ? darkFromPortal(inner) : std::nullopt;
    g_variant_unref(inner);
    return dark;
  }
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  const guint32 scheme = g_variant_get_uint32(value);
  if (scheme == 1) return true;
  if (scheme == 2) return false;
  return std::nullopt;
}

bool gtkPrefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}
}  // namespace

struct ColourScheme::State {
  ColourScheme* owner = nullptr;  // cleared when the owner goes
  std::optional<bool> portal;
  linux_backend::GObjectPtr<GDBusConnection> bus;
  guint subscription = 0;
  linux_backend::GObjectPtr<GCancellable> cancellable;
  gulong settingsHandler = 0;

  bool dark() const { return portal.value_or(gtkPrefersDark()); }

  void set(std::optional<bool> fromPortal) {
    const bool before = dark();
    portal = fromPortal;
    if (dark() != before && owner != nullptr && owner->onChanged) owner->onChanged();
  }

  static void changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                      gpointer data) {
    auto self = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, appearance) == 0 && g_strcmp0(key, colourSchemeKey) == 0) self->set(darkFromPortal(value));
    g_variant_unref(value);
  }

  static void read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<State>*>(data);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (auto self = weak->lock(); self && reply != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      self->set(darkFromPortal(value));
      g_variant_unref(value);
    }
    if (reply != nullptr) g_variant_unref(reply);
    delete weak;
  }
};

ColourScheme::ColourScheme() : state_(std::make_shared<State>()) {
  state_->owner = this;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    state_->settingsHandler =
        g_signal_connect_swapped(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(+[](State* self) {
                                   if (!self->portal && self->owner != nullptr && self->owner->onChanged)
                                     self->owner->onChanged();
                                 }),
                                 state_.get());
  }
  state_->bus = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!state_->bus) return;  // no desktop bus: GTK's setting alone
  state_->subscription = g_dbus_connection_signal_subscribe(
      state_->bus.get(), portalName, settingsInterface, "SettingChanged", portalPath, appearance,
      G_DBUS_SIGNAL_FLAGS_NONE, &State::changed, new std::weak_ptr<State>(state_),
      [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
  state_->cancellable = linux_backend::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  g_dbus_connection_call(state_->bus.get(), portalName, portalPath, settingsInterface, "ReadOne",
                         g_variant_new("(ss)", appearance, colourSchemeKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, state_->cancellable.get(), &State::read,
                         new std::weak_ptr<State>(state_));
}

ColourScheme::~ColourScheme() {
  state_->owner = nullptr;
  if (state_->settingsHandler != 0) {
    if (GtkSettings* settings = gtk_settings_get_default())
      g_signal_handler_disconnect(settings, state_->settingsHandler);
  }
  if (state_->cancellable) g_cancellable_cancel(state_->cancellable.get());
  state_->cancellable.reset();
  if (state_->bus && state_->subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
  }
  state_->bus.reset();
}

bool ColourScheme::prefersDark() const { return state_->dark(); }

}  // namespace qlm::gtk
