#include "portal/platform/linux/toolkit/window_snapshots.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qlm::gtk {

#if QLM_WINDOW_SNAPSHOTS
namespace {
constexpr const char* introspection =
    "<node><interface name='org.quellmoor.TestWindowSnapshots'>"
    "<method name='Render'><arg type='s' name='title' direction='in'/><arg type='i' name='width' direction='in'/>"
    "<arg type='i' name='height' direction='in'/><arg type='ay' name='png' direction='out'/></method>"
    "</interface></node>";

// The bus's word on who sent the call: only the app's own user may look.
bool sentByOurUser(GDBusConnection* connection, const char* sender) {
  if (sender == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
      g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  g_variant_unref(reply);
  return uid == static_cast<guint32>(getuid());
}

// The shown window with that title whose size is nearest the one asked for
// (a child window may share the main window's title).
GtkWidget* windowTitled(const char* title, int width, int height) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWidget* best = nullptr;
  long bestDistance = 0;
  for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, index));
    GtkWidget* widget = GTK_WIDGET(window);
    const char* own = gtk_window_get_title(window);
    if (gtk_widget_get_mapped(widget) && own != nullptr && std::string(own) == title) {
      const long distance = std::labs(long{gtk_widget_get_width(widget)} - width) +
                            std::labs(long{gtk_widget_get_height(widget)} - height);
      if (best == nullptr || distance < bestDistance) {
        best = widget;
        bestDistance = distance;
      }
    }
    g_object_unref(window);
  }
  return best;
}

// The window as GTK draws it on screen, title bar included, as PNG bytes.
GBytes* renderPng(GtkWidget* window) {
  const int width = gtk_widget_get_width(window);
  const int height = gtk_widget_get_height(window);
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(window));
  if (width <= 0 || height <= 0 || renderer == nullptr) return nullptr;
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GBytes* png = nullptr;
  if (node != nullptr) {
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, 0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return png;
}

void methodCalled(GDBusConnection* connection, const char* sender, const char*, const char*, const char* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (!sentByOurUser(connection, sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "only the app's own user");
    return;
  }
  if (std::string(method) != "Render") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  const char* title = nullptr;
  gint32 width = 0, height = 0;
  g_variant_get(parameters, "(&sii)", &title, &width, &height);
  GtkWidget* window = windowTitled(title, width, height);
  GBytes* png = window != nullptr ? renderPng(window) : nullptr;
  if (png == nullptr) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.quellmoor.TestWindowSnapshots.Error.NoWindow",
                                               "no such window on screen, or it is between two frames");
    return;
  }
  GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, png, TRUE);
  g_bytes_unref(png);
  g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&bytes, 1));
}
}  // namespace

unsigned exportWindowSnapshots(GApplication* application) {
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  const char* base = g_application_get_dbus_object_path(application);
  if (connection == nullptr || base == nullptr) return 0;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
  if (info == nullptr) return 0;
  static const GDBusInterfaceVTable vtable{methodCalled, nullptr, nullptr, {}};
  const std::string path = std::string(base) + windowSnapshotsPathSuffix;
  const unsigned id = g_dbus_connection_register_object(connection, path.c_str(), info->interfaces[0], &vtable, nullptr,
                                                        nullptr, nullptr);
  g_dbus_node_info_unref(info);
  if (id != 0) std::fputs("[qlm] test build: window snapshots on the session bus\n", stderr);
  return id;
}

void unexportWindowSnapshots(GApplication* application, unsigned registration) {
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  if (connection != nullptr && registration != 0) g_dbus_connection_unregister_object(connection, registration);
}
#else
unsigned exportWindowSnapshots(GApplication*) { return 0; }
void unexportWindowSnapshots(GApplication*, unsigned) {}
#endif

}  // namespace qlm::gtk
