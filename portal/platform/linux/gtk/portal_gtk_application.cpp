#include "portal/platform/linux/gtk/portal_gtk_application.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qlm::gtk {

namespace {
constexpr std::size_t longestActivationId = 256;

bool carriesActivationId(const char* key) {
  return std::strcmp(key, "desktop-startup-id") == 0 || std::strcmp(key, "activation-token") == 0;
}

bool usableEntry(const char* key, GVariant* value) {
  if (!carriesActivationId(key)) return true;
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return false;
  gsize length = 0;
  const char* text = g_variant_get_string(value, &length);
  return activationIdUsable(std::string_view(text, length));
}
}  // namespace

bool activationIdUsable(std::string_view id) {
  if (id.empty() || id.size() > longestActivationId) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

GVariant* usablePlatformData(GVariant* platformData, bool logDropped) {
  if (platformData == nullptr || !g_variant_is_of_type(platformData, G_VARIANT_TYPE_VARDICT)) {
    return g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
  }
  GVariantBuilder kept;
  g_variant_builder_init(&kept, G_VARIANT_TYPE_VARDICT);
  bool dropped = false;
  GVariantIter entries;
  g_variant_iter_init(&entries, platformData);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&entries, "{&sv}", &key, &value)) {
    if (usableEntry(key, value)) {
      g_variant_builder_add(&kept, "{sv}", key, value);
    } else {
      dropped = true;
    }
    g_variant_unref(value);
  }
  if (dropped && logDropped) std::fputs("[qlm] activation's unusable startup id or token ignored\n", stderr);
  return g_variant_ref_sink(g_variant_builder_end(&kept));
}

namespace {
// The subclass differs from GtkApplication only in before_emit.
GApplicationClass* parentClass = nullptr;

void beforeEmit(GApplication* application, GVariant* platformData) {
  GVariant* usable = usablePlatformData(platformData);
  parentClass->before_emit(application, usable);
  g_variant_unref(usable);
}

// GTK reads the startup id again after the emission, to say it is complete.
void afterEmit(GApplication* application, GVariant* platformData) {
  GVariant* usable = usablePlatformData(platformData, false);
  parentClass->after_emit(application, usable);
  g_variant_unref(usable);
}

void classInit(gpointer type, gpointer) {
  parentClass = static_cast<GApplicationClass*>(g_type_class_peek_parent(type));
  static_cast<GApplicationClass*>(type)->before_emit = beforeEmit;
  static_cast<GApplicationClass*>(type)->after_emit = afterEmit;
}

GType portalApplicationType() {
  static const GType type = [] {
    GTypeQuery parent;
    g_type_query(GTK_TYPE_APPLICATION, &parent);
    return g_type_register_static_simple(GTK_TYPE_APPLICATION, "QlmPortalApplication", parent.class_size, classInit,
                                         parent.instance_size, nullptr, static_cast<GTypeFlags>(0));
  }();
  return type;
}
}  // namespace

GtkApplication* newPortalGtkApplication(const char* applicationId, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(portalApplicationType(), "application-id", applicationId, "flags", flags, nullptr));
}

}  // namespace qlm::gtk
