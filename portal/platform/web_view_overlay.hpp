#pragma once
// A second web view laid over a window's main web view, at a frame of the
// window's content. All calls on the main thread.
#include "portal/platform/web_types.hpp"

namespace qlm {

class WebViewOverlay {
 public:
  virtual ~WebViewOverlay() = default;
  // In the content's coordinates (origin bottom-left, y up, points). The
  // frame stays when the window is resized; the owner places it again.
  virtual void setFrame(const Rect& frame) = 0;
  // Takes the view out of the window; the overlay does nothing afterwards.
  virtual void remove() = 0;
};

}  // namespace qlm
