// Load progress of every page the delegate watches: the first finished load
// reveals the main page; a failed load shows the offline page, a stopped one
// keeps the page.
#include "portal/app/app_delegate.hpp"
#include "portal/doxy/doxy_pane_navigation.hpp"
#include "portal/navigation/window_target.hpp"

namespace qlm {

bool AppDelegate::isOfflinePage(const Url& url) const { return qlm::isOfflinePage(url, values_.offlinePageURL); }

void AppDelegate::didStartProvisionalNavigation(const std::shared_ptr<WebView>& page) {
  // The pane never shows over a page being replaced.
  if (page == webView) hidePaneForLoad();
}

void AppDelegate::didFinishNavigation(const std::shared_ptr<WebView>& page) {
  const bool isMain = page == webView;
  if (isMain) {
    mainPageShown = true;
    revealPage();
    closePaneAfterLoad();
    const auto state = mainPageState();
    if (!showsSignedInAppPage(state.path, state.onPractice, values_.appFlavor.homePath)) {
      lastBadgeCount = 0;
      platform_.dockTile().setBadgeLabel(std::nullopt, 0);
    }
  }
  log(finishedLoadLogLine(page->url(), isChildWindow(*page)));
}

void AppDelegate::webViewUrlDidChange(const std::shared_ptr<WebView>& page) {
  // The page commands follow the main page's address.
  if (page == webView) menuInputsChanged();
}

void AppDelegate::closePaneOutsideConsole() {
  const auto state = mainPageState();
  if (!doxyPane || doxyPaneSurvives(state.path, state.onPractice, values_.appFlavor.homePath)) return;
  doxyPane->close();
  doxyCaptureHold = CaptureHold::nothing();
}

void AppDelegate::didFailNavigation(const std::shared_ptr<WebView>& page, const LoadError& error) {
  loadFailed(page, error, LoadPhase::navigation);
}

void AppDelegate::didFailProvisionalNavigation(const std::shared_ptr<WebView>& page, const LoadError& error) {
  loadFailed(page, error, LoadPhase::provisionalNavigation);
}

bool AppDelegate::wasStoppedNotFailed(const LoadError& error, LoadPhase phase) {
  if (!loadWasStopped(error.domain, error.code)) return false;
  log(stoppedLoadLogLine(phase, error.domain, error.code));
  return true;
}

void AppDelegate::loadFailed(const std::shared_ptr<WebView>& page, const LoadError& error, LoadPhase phase) {
  if (wasStoppedNotFailed(error, phase)) return;
  log(failedLoadLogLine(phase));
  // Read access to that one file only.
  if (const auto& offline = values_.offlinePageURL) page->loadFile(*offline, *offline);
}

}  // namespace qlm
