#include "portal/app/doxy_pane_host.hpp"

#include "portal/capture/media_capture_policy.hpp"
#include "portal/doxy/doxy_pane_frame.hpp"
#include "portal/doxy/doxy_sign_in_window.hpp"

#include <algorithm>
#include <type_traits>

namespace qlm {

namespace {
MediaCaptureOrigin captureOrigin(const SecurityOrigin& origin) {
  return MediaCaptureOrigin(origin.protocol, origin.host, origin.port);
}

Size signInWindowSize(const WindowFeatures& features) {
  const auto size = doxySignInWindowSize(features.width, features.height);
  return Size{size.width, size.height};
}
}  // namespace

DoxyPaneHost::DoxyPaneHost(Platform& platform, Setup setup) : platform_(platform), setup_(std::move(setup)) {}

// The reply is built after the request has run, so isAlive() speaks of the state the request left
// behind.
PlistDictionary DoxyPaneHost::handle(const DoxyPaneMessage& message) {
  std::visit(
      [this](const auto& request) {
        using Kind = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Kind, DoxyPaneShow>) show(request.url, request.rect);
        if constexpr (std::is_same_v<Kind, DoxyPaneHide>) hide();
        if constexpr (std::is_same_v<Kind, DoxyPaneClose>) close();
      },
      message);
  return doxyPaneReply(message, isAlive());
}

void DoxyPaneHost::show(const Url& url, const DoxyPaneRect& rect) {
  if (!page_) {
    WebViewSettings settings;
    // Unlike the console's, the pane's store keeps the video service's sign-in.
    settings.persistentDataStore = true;
    settings.mediaPlaybackRequiresUserAction = false;
    auto configuration = platform_.webEngine().makeConfiguration(settings);
    page_ = platform_.webEngine().makeWebView(*configuration);
    if (!page_) return;
    page_->setNavigationDelegate(weak_from_this());
    page_->setUiDelegate(weak_from_this());
    page_->setHidden(true);
    auto container = setup_.container.lock();
    auto console = setup_.console.lock();
    if (container && console) overlay_ = container->addWebViewOverlay(page_, *console);
  }
  if (!requested_ || !(*requested_ == url)) {
    requested_ = url;
    processEnded_ = false;
    page_->load(url, doxyPaneLoadTimeoutSeconds);
  }
  rect_ = rect;
  wanted_ = true;
  place();
}

// The page, its address and its rectangle stay, so the next show with the same address needs no
// load.
void DoxyPaneHost::hide() {
  wanted_ = false;
  if (page_) page_->setHidden(true);
}

// Works out visibility from the whole state each time, so it can follow a change to any part of
// it. A missing part, or a rule that gives no frame, hides the page.
void DoxyPaneHost::place() {
  if (!page_) return;
  auto container = setup_.container.lock();
  auto console = setup_.console.lock();
  std::optional<Rect> frame;
  if (wanted_ && !locked_ && rect_ && container && console && overlay_) {
    const Size bounds = container->contentBounds();
    frame = doxyPaneFrame(*rect_, console->pageZoom(), bounds.width, bounds.height);
  }
  if (!frame) {
    page_->setHidden(true);
    return;
  }
  // The frame is set before the page is shown, so it does not appear at its former place first.
  overlay_->setFrame(*frame);
  page_->setHidden(false);
}

void DoxyPaneHost::close() {
  cancelHandBack();
  closePopups();
  if (auto page = std::exchange(page_, nullptr)) {
    // None ends the call for good, before the view goes.
    page->setCameraCaptureState(CaptureState::none);
    page->setMicrophoneCaptureState(CaptureState::none);
    page->stopLoading();
    page->setNavigationDelegate({});
    page->setUiDelegate({});
    if (auto overlay = std::exchange(overlay_, nullptr)) overlay->remove();
  }
  requested_.reset();
  rect_.reset();
  wanted_ = false;
  processEnded_ = false;
  captureChanged();
}

// Locking closes the sign-in windows but only hides the pane. wanted_ and rect_ are kept, so
// unlocking can bring it back through place().
void DoxyPaneHost::setLocked(bool locked) {
  locked_ = locked;
  if (locked) closePopups();
  place();
}

// Loads the given address, else the one last requested, else reloads; unlike show(), it does so
// even if the address is unchanged. requested_ is left alone, so a repeated show with the
// console's address does not load over the result.
void DoxyPaneHost::finishSignIn(const std::optional<Url>& loading) {
  cancelHandBack();
  closePopups();
  if (!page_) return;
  if (loading) {
    page_->load(*loading, doxyPaneLoadTimeoutSeconds);
  } else if (requested_) {
    page_->load(*requested_, doxyPaneLoadTimeoutSeconds);
  } else {
    page_->reload();
  }
  place();
}

// The result points into popups_. Copy the window or page out of it before closing anything,
// because closing edits the list.
const DoxyPaneHost::Popup* DoxyPaneHost::popupOf(const WebView& view) const {
  auto found =
      std::find_if(popups_.begin(), popups_.end(), [&](const Popup& each) { return each.page.get() == &view; });
  return found == popups_.end() ? nullptr : &*found;
}

// There is no fallback: a view that is neither a listed pop-up nor the pane gets null, and its
// dialogs are answered without a sheet.
std::shared_ptr<Window> DoxyPaneHost::windowOf(const WebView& view) const {
  if (const auto* popup = popupOf(view)) return popup->window;
  if (&view == page_.get()) return setup_.container.lock();
  return nullptr;
}

void DoxyPaneHost::closePopups() {
  // Each closing window takes itself off the list; one that does not say so
  // at once is forgotten here all the same.
  const auto closing = popups_;
  // The loop walks a copy because windowWillClose erases from popups_ while the windows close.
  for (const auto& popup : closing) popup.window->close();
  for (const auto& left : std::exchange(popups_, {})) forget(left);
}

// awayFromDoxy_ is keyed by raw address, so the entry has to go with the page: a later page given
// the same address would otherwise count as having been away.
void DoxyPaneHost::forget(const Popup& popup) {
  awayFromDoxy_.erase(popup.page.get());
  popup.page->stopLoading();
  popup.page->setNavigationDelegate({});
  popup.page->setUiDelegate({});
  popup.window->setDelegate({});
}

void DoxyPaneHost::windowWillClose(Window& closing) {
  auto found =
      std::find_if(popups_.begin(), popups_.end(), [&](const Popup& each) { return each.window.get() == &closing; });
  if (found == popups_.end()) return;
  // Copied because the erase destroys the entry, and forget() still needs its window and page.
  const Popup popup = *found;
  popups_.erase(found);
  forget(popup);
}

// A posted step is not withdrawn; it loses its effect when handBack_ no longer holds its number.
// If the counter stands at 4, the first call stores 5 and a second one stores 6. The first
// callback then finds 6 instead of 5 and returns, and the second one finishes the sign-in.
void DoxyPaneHost::scheduleHandBack(const std::shared_ptr<WebView>& popup) {
  cancelHandBack();
  const unsigned step = ++handBackSteps_;
  handBack_ = step;
  platform_.mainQueue().postAfter(doxySignInHandBackSeconds,
                                  [weak = weak_from_this(), weakPopup = std::weak_ptr<WebView>(popup), step] {
                                    auto self = weak.lock();
                                    if (!self || self->handBack_ != step) return;
                                    self->handBack_.reset();
                                    auto page = weakPopup.lock();
                                    // A pop-up closed during the wait is off the list and finishes
                                    // nothing.
                                    if (page && self->popupOf(*page)) self->finishSignIn(std::nullopt);
                                  });
}

void DoxyPaneHost::openInBrowser(const std::optional<Url>& url) {
  // Without a permission function, nothing is opened.
  if (url && setup_.mayOpenInBrowser && setup_.mayOpenInBrowser()) platform_.systemOpener().open(*url);
}

void DoxyPaneHost::captureChanged() {
  if (setup_.captureChanged) setup_.captureChanged();
}

void DoxyPaneHost::log(std::string_view line) { platform_.errorLog().writeLine(line); }

void DoxyPaneHost::decidePolicyForAction(const std::shared_ptr<WebView>& webView, const NavigationAction& action,
                                         PolicyDecision decision) {
  // A navigation without a target frame is one for a new window and is judged as a main frame.
  const bool mainFrame = !action.targetFrame || action.targetFrame->isMainFrame;
  const Popup* popup = popupOf(*webView);
  const auto& sites = setup_.sites;
  const auto verdict = popup ? doxySignInWindowNavigation(action.url, mainFrame, setup_.practice, sites)
                             : doxyPaneNavigation(action.url, mainFrame, sites);
  switch (verdict) {
    case DoxyPaneNavigation::allow:
      if (popup && mainFrame) {
        // A pop-up that moves on is not finished yet.
        cancelHandBack();
        // The mark lasts until forget(), so didFinishNavigation still sees it after the pop-up has
        // come back to the domain.
        if (doxySignInLeftDoxy(action.url, sites.doxyDomain)) awayFromDoxy_.insert(webView.get());
      }
      return decision(NavigationPolicy::allow);
    case DoxyPaneNavigation::openInBrowser:
      decision(NavigationPolicy::cancel);
      openInBrowser(action.url);
      if (popup && !webView->url()) {
        // Opened only for this address: nothing is left to show.
        platform_.mainQueue().post([weakWindow = std::weak_ptr<Window>(popup->window)] {
          // Runs after the policy callback has returned, by which time the window may be gone.
          if (auto window = weakWindow.lock()) window->close();
        });
      }
      return;
    case DoxyPaneNavigation::refuse:
    // loadInPane has meaning only for new windows; as the verdict on a navigation it cancels like
    // a refusal.
    case DoxyPaneNavigation::loadInPane: return decision(NavigationPolicy::cancel);
  }
}

void DoxyPaneHost::decidePolicyForResponse(const std::shared_ptr<WebView>&, const NavigationResponse& response,
                                           PolicyDecision decision) {
  // The pane shows pages; it saves nothing.
  decision(response.canShowMimeType ? NavigationPolicy::allow : NavigationPolicy::cancel);
}

void DoxyPaneHost::didFinishNavigation(const std::shared_ptr<WebView>& webView) {
  if (!popupOf(*webView)) return;  // the pane's own loads end nothing
  const bool away = awayFromDoxy_.count(webView.get()) > 0;
  // Nothing closes yet: during the delay, a further allowed main-frame navigation in a pop-up
  // cancels the hand-back.
  if (doxySignInHandedBack(webView->url(), away, setup_.sites.doxyDomain)) scheduleHandBack(webView);
}

void DoxyPaneHost::didFailProvisionalNavigation(const std::shared_ptr<WebView>&, const LoadError& error) {
  log(doxyPaneLoadFailedLogLine(error.domain, error.code));
}

void DoxyPaneHost::webContentProcessDidTerminate(const std::shared_ptr<WebView>& webView) {
  if (const auto* popup = popupOf(*webView)) {
    auto window = popup->window;
    window->close();
    return;
  }
  if (webView != page_) return;
  log("[qlm] doxy pane web process ended");
  // Nothing over the console until the console asks again, and then the room loads afresh.
  processEnded_ = true;
  requested_.reset();
  hide();
  captureChanged();
}

// Only `allow` gets past the switch and makes a pop-up, and only while unlocked. The other
// verdicts return null, having opened the browser, done nothing, or arranged for the pane itself
// to load the address.
std::shared_ptr<WebView> DoxyPaneHost::createWebView(const std::shared_ptr<WebView>& opener,
                                                     const std::shared_ptr<WebViewConfiguration>& configuration,
                                                     const NavigationAction& action, const WindowFeatures& features) {
  const bool fromSignInWindow = popupOf(*opener) != nullptr;
  switch (doxyPaneNewWindow(action.url, captureOrigin(action.sourceFrame.securityOrigin), fromSignInWindow,
                            setup_.practice, setup_.sites)) {
    case DoxyPaneNavigation::openInBrowser: openInBrowser(action.url); return nullptr;
    case DoxyPaneNavigation::refuse: return nullptr;
    case DoxyPaneNavigation::loadInPane:
      // Posted because finishSignIn closes the pop-ups, and the opener may be one of them, still
      // in the middle of this callback.
      platform_.mainQueue().post([weak = weak_from_this(), url = action.url] {
        if (auto self = weak.lock()) self->finishSignIn(url);
      });
      return nullptr;
    case DoxyPaneNavigation::allow: break;
  }
  if (locked_) return nullptr;

  auto popupPage = platform_.webEngine().makeWebView(*configuration);
  if (!popupPage) return nullptr;
  popupPage->setNavigationDelegate(weak_from_this());
  popupPage->setUiDelegate(weak_from_this());
  WindowSpec shape;
  shape.title = std::string(doxySignInWindowTitle);
  shape.contentSize = signInWindowSize(features);
  // The size is the sign-in page's: a menu bar above it would take from it.
  shape.showsMenuBar = false;
  auto popupWindow = platform_.windowSystem().makeWindow(shape, popupPage);
  popupWindow->setDelegate(weak_from_this());
  // Listed before it shows, since the delegate callbacks look pop-ups up here.
  popups_.push_back({popupWindow, popupPage});
  if (auto parent = windowOf(*opener)) {
    popupWindow->centerOn(*parent);
  } else {
    popupWindow->center();
  }
  popupWindow->makeKeyAndOrderFront();
  return popupPage;
}

void DoxyPaneHost::webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener,
                                                   const std::shared_ptr<WebView>& webView,
                                                   const WindowFeatures& features) {
  if (!webView) return;
  const auto* popup = popupOf(*webView);
  if (!popup) return;
  // Size first, then position: centring depends on the final size.
  popup->window->setContentSize(signInWindowSize(features));
  if (auto parent = opener ? windowOf(*opener) : nullptr) popup->window->centerOn(*parent);
}

void DoxyPaneHost::webViewDidClose(const std::shared_ptr<WebView>& webView) {
  if (const auto* popup = popupOf(*webView)) {
    auto window = popup->window;  // closing edits the list
    window->close();
  }
}

// The page's script waits for `done`, so it is also called at once when there is no window, the
// app is locked or another sheet is up.
void DoxyPaneHost::runAlertPanel(const std::shared_ptr<WebView>& webView, const std::string& message, const FrameInfo&,
                                 Once<> done) {
  auto on = windowOf(*webView);
  if (!on || locked_ || on->hasAttachedSheet()) return done();
  AlertSpec alert{std::string(doxyPaneAlertTitle), message, {std::string(doxyPaneAlertConfirm)}, std::nullopt};
  on->presentAlertSheet(
      alert, Once<AlertResponse>([done = std::move(done)](AlertResponse) mutable { done(); }, AlertResponse{}));
}

// Only the first button gives true. Where no sheet can be shown the page gets false, the same as a
// cancel.
void DoxyPaneHost::runConfirmPanel(const std::shared_ptr<WebView>& webView, const std::string& message,
                                   const FrameInfo&, Once<bool> done) {
  auto on = windowOf(*webView);
  if (!on || locked_ || on->hasAttachedSheet()) return done(false);
  AlertSpec alert{std::string(doxyPaneAlertTitle),
                  message,
                  {std::string(doxyPaneAlertConfirm), std::string(doxyPaneAlertCancel)},
                  std::nullopt};
  on->presentAlertSheet(
      alert, Once<AlertResponse>([done = std::move(done)](
                                     AlertResponse response) mutable { done(response.code == alertFirstButtonReturn); },
                                 AlertResponse{}));
}

void DoxyPaneHost::requestMediaCapturePermission(const std::shared_ptr<WebView>&, const SecurityOrigin& origin,
                                                 const FrameInfo& frame, MediaCaptureRequest type,
                                                 Once<MediaCaptureDecision> decision) {
  // The lock overrides the rule, and any verdict other than a grant becomes a denial, so the
  // answer is always one of the two.
  const auto rule = doxyPaneMediaCaptureDecision(type, captureOrigin(origin), captureOrigin(frame.securityOrigin),
                                                 setup_.sites.doxyDomain);
  decision(rule == MediaCaptureDecision::grant && !locked_ ? MediaCaptureDecision::grant : MediaCaptureDecision::deny);
}

void DoxyPaneHost::webViewCaptureStateDidChange(const std::shared_ptr<WebView>& webView) {
  // Changes in pop-ups are not passed on, nor is late news from a pane that close() has already
  // let go.
  if (webView == page_) captureChanged();
}

}  // namespace qlm
