#include "portal/platform/linux/engine/gtk_web_view_overlay.hpp"

#include "portal/platform/linux/engine/gtk_web_view.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace qlm::gtk {

namespace {
int pixels(double points) { return static_cast<int>(std::lround(points)); }
}  // namespace

GtkWebViewOverlay::GtkWebViewOverlay(GtkOverlay* overlay, std::shared_ptr<GtkWebView> page, GtkWidget* below)
    : overlay_(linux_backend::GObjectPtr<GtkOverlay>::ref(overlay)), page_(std::move(page)), widget_(page_->widget()) {
  // Filling the allocation that childPosition gives (an alignment would shrink it to nothing).
  gtk_widget_set_halign(widget_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(widget_, GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(overlay_.get(), widget_);
  // Right above the page: covers added later, and any up now, stay on top.
  if (below != nullptr && gtk_widget_get_parent(below) == GTK_WIDGET(overlay_.get())) {
    gtk_widget_insert_after(widget_, GTK_WIDGET(overlay_.get()), below);
  }
  g_signal_connect(overlay_.get(), "get-child-position", G_CALLBACK(&GtkWebViewOverlay::childPosition), this);
}

GtkWebViewOverlay::~GtkWebViewOverlay() { remove(); }

// The frame comes bottom-up in the content's points; GTK lays out top-down.
// It is turned once, against the content's height of this moment, so the
// pane keeps its place under the console's box, which hangs from the top.
void GtkWebViewOverlay::setFrame(const Rect& frame) {
  if (widget_ == nullptr) return;
  const double contentHeight = gtk_widget_get_height(GTK_WIDGET(overlay_.get()));
  left_ = pixels(frame.x);
  top_ = pixels(contentHeight - frame.y - frame.height);
  width_ = std::max(1, pixels(frame.width));
  height_ = std::max(1, pixels(frame.height));
  gtk_widget_queue_allocate(GTK_WIDGET(overlay_.get()));
}

void GtkWebViewOverlay::remove() {
  if (widget_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(overlay_.get(), this);
  if (gtk_widget_get_parent(widget_) == GTK_WIDGET(overlay_.get())) gtk_overlay_remove_overlay(overlay_.get(), widget_);
  widget_ = nullptr;
}

gboolean GtkWebViewOverlay::childPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkWebViewOverlay*>(data);
  if (widget != self->widget_) return FALSE;  // the cover and the others keep the default
  allocation->x = self->left_;
  allocation->y = self->top_;
  allocation->width = self->width_;
  allocation->height = self->height_;
  return TRUE;
}

}  // namespace qlm::gtk
