// The View and Help menus' own actions; none of them runs while locked (their
// items are off then too, but an activation need not ask the menu first).
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::reload() {
  if (isLocked() || !webView) return;
  // Always back to the home page, never the current address.
  loadHome(*webView);
}

void AppDelegate::goBack() {
  if (isLocked()) return;
  if (auto page = frontPage()) page->goBack();
}

void AppDelegate::goForward() {
  if (isLocked()) return;
  if (auto page = frontPage()) page->goForward();
}

void AppDelegate::openHelp() {
  if (isLocked() || !values_.appFlavor.helpPath) return;
  if (auto url = Url::resolve(*values_.appFlavor.helpPath, values_.siteURL)) openInSystem(*url);
}

void AppDelegate::openCrisisSupport() {
  if (isLocked()) return;
  if (auto url = Url::resolve(crisisSupportPath, values_.siteURL)) openInSystem(*url);
}

}  // namespace qlm
