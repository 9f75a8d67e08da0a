#pragma once
// A web view laid over a window's page inside the window's GtkOverlay, under
// the lock cover, at a frame that the overlay's child-position signal gives it.
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/web_view_overlay.hpp"

#include <memory>

typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_rectangle_int cairo_rectangle_int_t;
typedef cairo_rectangle_int_t GdkRectangle;

namespace qlm::gtk {

class GtkWebView;

class GtkWebViewOverlay : public WebViewOverlay {
 public:
  // `below` is the window's page widget, a child of `overlay`.
  GtkWebViewOverlay(GtkOverlay* overlay, std::shared_ptr<GtkWebView> page, GtkWidget* below);
  ~GtkWebViewOverlay() override;
  GtkWebViewOverlay(const GtkWebViewOverlay&) = delete;
  GtkWebViewOverlay& operator=(const GtkWebViewOverlay&) = delete;

  void setFrame(const Rect& frame) override;
  void remove() override;

  // The frame in the overlay's pixels, top-left origin, as last placed.
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  static gboolean childPosition(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation, gpointer data);
  linux_backend::GObjectPtr<GtkOverlay> overlay_;
  std::shared_ptr<GtkWebView> page_;
  GtkWidget* widget_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace qlm::gtk
