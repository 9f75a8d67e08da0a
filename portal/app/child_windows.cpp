// Windows the page opens, and closing windows: the main window ends the app,
// a child window leaves the list.
#include "portal/app/app_delegate.hpp"
#include "portal/navigation/window_target.hpp"

#include <algorithm>

namespace qlm {

namespace {
// The size the child rule gives on the screen of the opener's window, else the main screen.
Size childContentSize(const std::shared_ptr<Window>& openerWindow, const WindowSystem& windows,
                      const WindowFeatures& features) {
  // An opener without a window and a window that reports no screen both fall through to the main
  // screen. If that gives no size either, 1440 by 900 stands in, so the child rule always has a
  // screen to measure against.
  std::optional<Size> screen;
  if (openerWindow) screen = openerWindow->screenVisibleSize();
  if (!screen) screen = windows.mainScreenVisibleSize();
  const Size screenSize = screen.value_or(Size{1440, 900});
  return childWindowSize(features.width, features.height, screenSize.width, screenSize.height);
}
}  // namespace

// Decides first and builds afterwards, so an address that is refused or handed to the system
// leaves no page, window or list entry behind. The engine gets null in those cases and when the
// page cannot be made.
std::shared_ptr<WebView> AppDelegate::createWebView(const std::shared_ptr<WebView>& opener,
                                                    const std::shared_ptr<WebViewConfiguration>& configuration,
                                                    const NavigationAction& action, const WindowFeatures& features) {
  const auto target = windowTarget(action.url, values_.practiceOrigin, values_.appFlavor);
  // The frame that asked is what counts, not the opener's top-level page: a foreign frame inside a
  // practice page is judged by its own origin.
  const bool openerIsPractice = mediaCaptureOrigin(action.sourceFrame.securityOrigin) == values_.practiceOrigin;
  const bool clicked = action.navigationType == NavigationType::linkActivated;
  switch (newWindowDecision(target, openerIsPractice, clicked, isLocked())) {
    case WindowDecision::openInSystem:
      if (action.url) openInSystem(*action.url);
      return nullptr;
    case WindowDecision::refuse: return nullptr;
    case WindowDecision::openInApp: break;
  }

  // The engine links the new page to its opener through this configuration.
  auto page = platform_.webEngine().makeWebView(*configuration);
  if (!page) return nullptr;
  page->setNavigationDelegate(weak_from_this());
  page->setUiDelegate(weak_from_this());
  page->setAllowsBackForwardGestures(true);
  page->setCustomUserAgent(opener->customUserAgent());
  page->setPageZoom(appSettings.pageZoom());

  WindowSpec windowSpec;
  windowSpec.title = values_.appFlavor.name;
  windowSpec.contentSize = childContentSize(windowOf(opener.get()), platform_.windowSystem(), features);
  auto child = platform_.windowSystem().makeWindow(windowSpec, page);
  child->setDelegate(weak_from_this());
  // The entry has to be in the list before the window shows, because childFor, windowOf and
  // windowWillClose know a child only through it.
  childWindows.push_back({child, page, nullptr});
  child->center();
  child->makeKeyAndOrderFront();
  return page;
}

// Engines that learn the features late report them before the window shows:
// the same rule, applied then.
void AppDelegate::webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener,
                                                  const std::shared_ptr<WebView>& page,
                                                  const WindowFeatures& features) {
  if (!page) return;
  auto* child = childFor(*page);
  if (!child) return;
  // With no opener, windowOf gives the main window, whose screen then sets the limits.
  child->window->setContentSize(childContentSize(windowOf(opener.get()), platform_.windowSystem(), features));
}

void AppDelegate::webViewTitleDidChange(const std::shared_ptr<WebView>& page) {
  if (page && childFor(*page)) retitleChildWindows();
}

void AppDelegate::retitleChildWindows() {
  for (auto& child : childWindows) {
    child.window->setTitle(childWindowTitle(child.page->title(), isLocked(), values_.appFlavor.name));
  }
}

// The result points into the list itself. Adding or erasing an entry may leave it dangling, so
// take what is needed from it before the list changes.
ChildWindow* AppDelegate::childFor(const WebView& page) {
  for (auto& child : childWindows) {
    if (child.page.get() == &page) return &child;
  }
  return nullptr;
}

const ChildWindow* AppDelegate::childFor(const WebView& page) const {
  for (const auto& child : childWindows) {
    if (child.page.get() == &page) return &child;
  }
  return nullptr;
}

bool AppDelegate::isChildWindow(const WebView& page) const { return childFor(page) != nullptr; }

// Null and a page that is no listed child both give the main window, which may itself be missing.
std::shared_ptr<Window> AppDelegate::windowOf(const WebView* page) const {
  if (page) {
    if (const auto* child = childFor(*page)) return child->window;
  }
  return window;
}

// Closes a child whose page has nothing to show, as childWindowCloses judges from the target of
// its current address and from `clicked`. A page without an address reaches that rule as an empty
// target.
void AppDelegate::closeChildIfEmpty(const std::shared_ptr<WebView>& page, bool clicked) {
  const auto* child = childFor(*page);
  if (!child) return;
  const auto current = page->url();
  std::optional<WindowTarget> showing;
  if (current) showing = windowTarget(*current, values_.practiceOrigin, values_.appFlavor);
  if (!childWindowCloses(showing, clicked)) return;
  // After the navigation callback has finished; nothing once the delegate is gone.
  platform_.mainQueue().post(weakly([weakWindow = std::weak_ptr<Window>(child->window)](AppDelegate&) {
    if (auto closing = weakWindow.lock()) closing->close();
  }));
}

void AppDelegate::webViewDidClose(const std::shared_ptr<WebView>& page) {
  if (auto* child = childFor(*page)) {
    auto closing = child->window;  // closing edits the list
    closing->close();
  }
}

// A child is found by the identity of its window. A window that is neither the main one nor listed
// is ignored.
void AppDelegate::windowWillClose(Window& closing) {
  if (&closing == window.get()) {
    platform_.application().terminate();
    return;
  }
  auto found = std::find_if(childWindows.begin(), childWindows.end(),
                            [&](const ChildWindow& child) { return child.window.get() == &closing; });
  if (found == childWindows.end()) return;
  // This copy keeps the page alive past the erase, which drops the list's own reference; loading
  // still has to stop and both delegates have to be detached.
  auto page = found->page;
  childWindows.erase(found);
  page->stopLoading();
  page->setNavigationDelegate({});
  page->setUiDelegate({});
}

}  // namespace qlm
