#include "portal/platform/linux/toolkit/widget_css.hpp"

#include <gtk/gtk.h>

#include <atomic>

namespace qlm::gtk {

WidgetCss::WidgetCss(std::string_view prefix) {
  static std::atomic<unsigned> made{0};
  className_ = std::string(prefix) + "-" + std::to_string(++made);
  provider_ = linux_backend::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  display_ = gdk_display_get_default();
  if (display_ != nullptr) {
    g_object_ref(display_);
    gtk_style_context_add_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

WidgetCss::~WidgetCss() {
  if (display_ == nullptr) return;
  gtk_style_context_remove_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_.get()));
  g_object_unref(display_);
}

void WidgetCss::applyTo(GtkWidget* widget) const { gtk_widget_add_css_class(widget, className_.c_str()); }

void WidgetCss::load(const std::string& css) { gtk_css_provider_load_from_string(provider_.get(), css.c_str()); }

}  // namespace qlm::gtk
