// What the engine tells about a view's call and its web process.
#include "portal/platform/linux/engine/gtk_web_view.hpp"

#include <webkit/webkit.h>

namespace qlm::gtk {

// Both the page's own changes and the app's settings arrive here.
void GtkWebView::captureStateChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto delegate = self->ui_.lock()) delegate->webViewCaptureStateDidChange(keep);
}

void GtkWebView::webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto delegate = self->navigation_.lock()) delegate->webContentProcessDidTerminate(keep);
}

}  // namespace qlm::gtk
