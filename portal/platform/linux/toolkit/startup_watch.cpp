#include "portal/platform/linux/toolkit/startup_watch.hpp"

#include "portal/platform/linux/startup_times.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace qlm::gtk {

namespace {
void firstFrame(GdkFrameClock* clock, gpointer) {
  linux_backend::startupTime("window-drawn");
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&firstFrame), nullptr);
}

void mapped(GtkWidget* widget, gpointer) {
  linux_backend::startupTime("window-mapped");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&mapped), nullptr);
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget)) {
    g_signal_connect(clock, "after-paint", G_CALLBACK(&firstFrame), nullptr);
  }
}
}  // namespace

void watchWindowStart(GtkWindow* window) {
  static bool watched = false;
  if (!linux_backend::startupTimesOn() || watched) return;
  watched = true;
  linux_backend::startupTime("window-presented");
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  g_signal_connect(window, "map", G_CALLBACK(&mapped), nullptr);
}

void watchWebProcessStart(WebKitWebContext* context) {
  static bool watched = false;
  if (!linux_backend::startupTimesOn() || watched) return;
  watched = true;
  g_signal_connect(context, "initialize-web-process-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { linux_backend::startupTime("web-process-asked"); }),
                   nullptr);
}

}  // namespace qlm::gtk
