#pragma once
// A local page server for the real-engine tests: serves fixed pages by path
// ("PORT" in a page becomes the server's port), a download at
// /download/<file name>, and keeps what pages report through
// /report?label=...&value=...; and a navigation delegate that lets every load
// through and counts what happened.
#include "portal/platform/navigation_delegate.hpp"
#include "portal/platform/web_view.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::gtk::test {

class PageServer {
 public:
  PageServer(std::map<std::string, std::string> pages, const std::string& bindAddress = "127.0.0.1");
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::optional<std::string> report(const std::string& label) const;
  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct AllowingNavigation : NavigationDelegate {
  void decidePolicyForAction(const std::shared_ptr<WebView>&, const NavigationAction&, PolicyDecision d) override {
    d(NavigationPolicy::allow);
  }
  void decidePolicyForResponse(const std::shared_ptr<WebView>&, const NavigationResponse&, PolicyDecision d) override {
    d(NavigationPolicy::allow);
  }
  void didStartProvisionalNavigation(const std::shared_ptr<WebView>&) override {}
  void didFinishNavigation(const std::shared_ptr<WebView>&) override { ++finished; }
  void didFailNavigation(const std::shared_ptr<WebView>&, const LoadError& e) override { failure = e; }
  void didFailProvisionalNavigation(const std::shared_ptr<WebView>&, const LoadError& e) override { failure = e; }
  void navigationDidBecomeDownload(const std::shared_ptr<WebView>&, const std::shared_ptr<Download>&) override {}
  void webViewUrlDidChange(const std::shared_ptr<WebView>& view) override {
    if (auto now = view->url()) urls.push_back(now->absoluteString());
  }
  void webViewTitleDidChange(const std::shared_ptr<WebView>& view) override { titles.push_back(view->title()); }

  int finished = 0;
  // The view's address at each announced change.
  std::vector<std::string> urls;
  // The view's title at each announced change.
  std::vector<std::optional<std::string>> titles;
  std::optional<LoadError> failure;
};

}  // namespace qlm::gtk::test
