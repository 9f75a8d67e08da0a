#pragma once
// What the engine asks and tells about navigations. All calls on the main
// thread; each decision is answered exactly once, within the call.
#include "portal/platform/once.hpp"
#include "portal/platform/web_types.hpp"

#include <memory>

namespace qlm {

class WebView;
class Download;

// Cancel when dropped: a navigation nobody allowed does not happen.
using PolicyDecision = Once<NavigationPolicy>;
template <class F>
PolicyDecision makePolicyDecision(F&& answer) {
  return PolicyDecision(std::forward<F>(answer), NavigationPolicy::cancel);
}

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  virtual void decidePolicyForAction(const std::shared_ptr<WebView>& webView, const NavigationAction& action,
                                     PolicyDecision decision) = 0;
  virtual void decidePolicyForResponse(const std::shared_ptr<WebView>& webView, const NavigationResponse& response,
                                       PolicyDecision decision) = 0;
  virtual void didStartProvisionalNavigation(const std::shared_ptr<WebView>& webView) = 0;
  virtual void didFinishNavigation(const std::shared_ptr<WebView>& webView) = 0;
  virtual void didFailNavigation(const std::shared_ptr<WebView>& webView, const LoadError& error) = 0;
  virtual void didFailProvisionalNavigation(const std::shared_ptr<WebView>& webView, const LoadError& error) = 0;
  // An action or a response answered with `download` became this download.
  virtual void navigationDidBecomeDownload(const std::shared_ptr<WebView>& webView,
                                           const std::shared_ptr<Download>& download) = 0;
  // The view's address changed: a load started, was redirected or committed,
  // a refused one went back, or the page changed it itself (history, fragment).
  virtual void webViewUrlDidChange(const std::shared_ptr<WebView>& webView) { (void)webView; }
  // The page's title changed (a load, or a script), on the main thread.
  virtual void webViewTitleDidChange(const std::shared_ptr<WebView>& webView) { (void)webView; }
  // The view's web process ended (a crash or the system's memory pressure);
  // the view shows nothing until its next load.
  virtual void webContentProcessDidTerminate(const std::shared_ptr<WebView>& webView) { (void)webView; }
};

}  // namespace qlm
