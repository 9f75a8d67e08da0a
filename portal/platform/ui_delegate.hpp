#pragma once
// What a page asks of the browser around it: windows, dialogs, files,
// printing. All calls on the main thread; every completion exactly once.
#include "portal/core/url.hpp"
#include "portal/platform/once.hpp"
#include "portal/platform/web_types.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm {

class WebView;
class WebViewConfiguration;

using FileChoice = std::optional<std::vector<Url>>;

class UiDelegate {
 public:
  virtual ~UiDelegate() = default;
  // The page opens a window: a new view made from `configuration`, or none.
  // `features` are what the engine knows at this point (possibly nothing).
  virtual std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>& opener,
                                                 const std::shared_ptr<WebViewConfiguration>& configuration,
                                                 const NavigationAction& action, const WindowFeatures& features) = 0;
  // An engine that learns the window features only after createWebView has
  // returned reports them here, once, before the new window is first shown.
  // `webView` is the view createWebView returned for `opener`.
  virtual void webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener,
                                               const std::shared_ptr<WebView>& webView,
                                               const WindowFeatures& features) {
    (void)opener;
    (void)webView;
    (void)features;
  }
  // A script closed its own window.
  virtual void webViewDidClose(const std::shared_ptr<WebView>& webView) = 0;
  virtual void runAlertPanel(const std::shared_ptr<WebView>& webView, const std::string& message,
                             const FrameInfo& frame, Once<> done) = 0;
  virtual void runConfirmPanel(const std::shared_ptr<WebView>& webView, const std::string& message,
                               const FrameInfo& frame, Once<bool> done) = 0;
  virtual void runTextInputPanel(const std::shared_ptr<WebView>& webView, const std::string& prompt,
                                 const std::optional<std::string>& defaultText, const FrameInfo& frame,
                                 Once<std::optional<std::string>> done) = 0;
  virtual void runOpenPanel(const std::shared_ptr<WebView>& webView, const OpenPanelParameters& parameters,
                            const FrameInfo& frame, Once<FileChoice> done) = 0;
  // The page called print(); the print runs after this call returns.
  virtual void pagePrintRequested(const std::shared_ptr<WebView>& webView) = 0;
  // A frame asks for the camera or microphone. `origin` is the top-level
  // page's origin, `frame` the asking frame. A delegate without a rule of its
  // own denies.
  virtual void requestMediaCapturePermission(const std::shared_ptr<WebView>& webView, const SecurityOrigin& origin,
                                             const FrameInfo& frame, MediaCaptureRequest type,
                                             Once<MediaCaptureDecision> decision) {
    (void)webView;
    (void)origin;
    (void)frame;
    (void)type;
    decision(MediaCaptureDecision::deny);
  }
};

}  // namespace qlm
