#pragma once
// One window the app opened for the page. The window is the page's
// container: the cover goes over its content.
#include "portal/platform/lock_cover.hpp"
#include "portal/platform/web_view.hpp"
#include "portal/platform/window.hpp"

#include <memory>

namespace qlm {

struct ChildWindow {
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> page;
  // Present while the app is locked.
  std::shared_ptr<LockOverlayView> cover;
};

}  // namespace qlm
