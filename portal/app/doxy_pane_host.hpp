#pragma once
// The admin flavor's Doxy pane: a web view over the console at the box that
// the console reserves for the video, the "Doxy sign-in" pop-ups it opens,
// and the lock. The host is the delegate of the pane's view, of every pop-up
// view and of every pop-up window. Everything runs on the main thread.
#include "portal/doxy/doxy_pane_message.hpp"
#include "portal/doxy/doxy_pane_navigation.hpp"
#include "portal/platform/platform.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qlm {

class DoxyPaneHost : public std::enable_shared_from_this<DoxyPaneHost>,
                     public NavigationDelegate,
                     public UiDelegate,
                     public WindowDelegate {
 public:
  struct Setup {
    // The main window, whose content holds the console.
    std::weak_ptr<Window> container;
    std::weak_ptr<WebView> console;
    std::optional<MediaCaptureOrigin> practice;
    DoxyPaneSites sites;
    // Whether an address may be handed to the default browser now.
    std::function<bool()> mayOpenInBrowser;
    // The pane's camera or microphone changed, or the pane went away.
    std::function<void()> captureChanged;
  };

  // `platform` outlives the host.
  DoxyPaneHost(Platform& platform, Setup setup);

  // The console's request; the result is the reply.
  PlistDictionary handle(const DoxyPaneMessage& message);
  // Shows the room in the box; the same room again is not reloaded.
  void show(const Url& url, const DoxyPaneRect& rect);
  // Out of sight; the call goes on.
  void hide();
  // Ends the pane, its call and its pop-ups.
  void close();
  // Puts the pane at the console's box for the current zoom and container, or hides it.
  void place();
  void setLocked(bool locked);
  // Ends a sign-in: pop-ups closed, the pane loads `loading` or its room again.
  void finishSignIn(const std::optional<Url>& loading);

  // A pane whose web process ended shows nothing until the next show loads its room again.
  bool isAlive() const { return page_ != nullptr && !processEnded_; }
  // The pane's web view, while a pane exists.
  std::shared_ptr<WebView> page() const { return page_; }

  // Navigation of the pane and the pop-ups.
  void decidePolicyForAction(const std::shared_ptr<WebView>& webView, const NavigationAction& action,
                             PolicyDecision decision) override;
  void decidePolicyForResponse(const std::shared_ptr<WebView>& webView, const NavigationResponse& response,
                               PolicyDecision decision) override;
  void didStartProvisionalNavigation(const std::shared_ptr<WebView>&) override {}
  void didFinishNavigation(const std::shared_ptr<WebView>& webView) override;
  void didFailNavigation(const std::shared_ptr<WebView>&, const LoadError&) override {}
  void didFailProvisionalNavigation(const std::shared_ptr<WebView>& webView, const LoadError& error) override;
  void navigationDidBecomeDownload(const std::shared_ptr<WebView>&, const std::shared_ptr<Download>&) override {}
  void webContentProcessDidTerminate(const std::shared_ptr<WebView>& webView) override;

  // Windows, dialogs and devices the pane's pages ask for.
  std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>& opener,
                                         const std::shared_ptr<WebViewConfiguration>& configuration,
                                         const NavigationAction& action, const WindowFeatures& features) override;
  void webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener, const std::shared_ptr<WebView>& webView,
                                       const WindowFeatures& features) override;
  void webViewDidClose(const std::shared_ptr<WebView>& webView) override;
  void runAlertPanel(const std::shared_ptr<WebView>& webView, const std::string& message, const FrameInfo& frame,
                     Once<> done) override;
  void runConfirmPanel(const std::shared_ptr<WebView>& webView, const std::string& message, const FrameInfo& frame,
                       Once<bool> done) override;
  void runTextInputPanel(const std::shared_ptr<WebView>&, const std::string&, const std::optional<std::string>&,
                         const FrameInfo&, Once<std::optional<std::string>> done) override {
    done(std::nullopt);
  }
  void runOpenPanel(const std::shared_ptr<WebView>&, const OpenPanelParameters&, const FrameInfo&,
                    Once<FileChoice> done) override {
    done(std::nullopt);
  }
  void pagePrintRequested(const std::shared_ptr<WebView>&) override {}
  void requestMediaCapturePermission(const std::shared_ptr<WebView>& webView, const SecurityOrigin& origin,
                                     const FrameInfo& frame, MediaCaptureRequest type,
                                     Once<MediaCaptureDecision> decision) override;
  void webViewCaptureStateDidChange(const std::shared_ptr<WebView>& webView) override;

  // Pop-up windows.
  bool windowShouldClose(Window&) override { return true; }
  void windowWillClose(Window& closing) override;

 private:
  struct Popup {
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> page;
  };
  const Popup* popupOf(const WebView& view) const;
  // The window a view of the host is in: the main window for the pane.
  std::shared_ptr<Window> windowOf(const WebView& view) const;
  void closePopups();
  void forget(const Popup& popup);
  void cancelHandBack() { handBack_.reset(); }
  void scheduleHandBack(const std::shared_ptr<WebView>& popup);
  void openInBrowser(const std::optional<Url>& url);
  void captureChanged();
  void log(std::string_view line);

  Platform& platform_;
  Setup setup_;
  std::shared_ptr<WebView> page_;
  std::shared_ptr<WebViewOverlay> overlay_;
  std::optional<Url> requested_;
  std::optional<DoxyPaneRect> rect_;
  bool wanted_ = false;
  bool locked_ = false;
  bool processEnded_ = false;
  // Oldest first.
  std::vector<Popup> popups_;
  std::set<const WebView*> awayFromDoxy_;
  // The pending hand-back step is known by its number; cancelling forgets it.
  std::optional<unsigned> handBack_;
  unsigned handBackSteps_ = 0;
};

}  // namespace qlm
