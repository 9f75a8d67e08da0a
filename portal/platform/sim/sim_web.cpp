#include "portal/platform/sim/sim_web.hpp"
#include "portal/platform/sim/sim_window.hpp"

namespace qlm::sim {

void SimContentController::addScriptMessageHandler(const std::string& name,
                                                   std::weak_ptr<ScriptMessageHandler> handler) {
  table.add(name, std::move(handler));
}

void SimContentController::addScriptMessageHandlerWithReply(const std::string& name,
                                                            std::weak_ptr<ScriptMessageReplyHandler> handler) {
  table.addWithReply(name, std::move(handler));
}

// Searches in order, so the first of two equal names wins; an absent name gives nullopt, which
// differs from an empty value.
std::optional<std::string> ScriptRecord::argument(const std::string& name) const {
  for (const auto& [key, value] : arguments) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The engine is kept by reference and must outlive the view, which reads its agent and adds to its
// configurations.
SimWebView::SimWebView(SimWebEngine& engine, std::shared_ptr<SimWebViewConfiguration> config)
    : configuration(std::move(config)), engine_(engine) {}

std::string SimWebView::defaultUserAgent() const { return engine_.engineAgent; }

bool SimWebView::setCustomUserAgent(const std::string& agent) {
  // A refusal leaves the earlier custom agent in force.
  if (engine_.refusesUserAgents) return false;
  customAgent = agent;
  return true;
}

void SimWebView::load(const Url& address, double timeoutSeconds) {
  // Only the request is noted. The view's address and title stay as they are until a driver such
  // as finishLoad() changes them.
  loads.push_back({address, timeoutSeconds, false, std::nullopt});
}

void SimWebView::loadFile(const Url& fileUrl, const Url& readAccess) {
  loads.push_back({fileUrl, 0, true, readAccess});
}

void SimWebView::animateAlpha(double value, double seconds) {
  // The final value applies at once, with no steps between; the duration is only kept for a test
  // to read.
  alphaValue = value;
  alphaAnimationSeconds = seconds;
}

void SimWebView::callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) {
  scripts.push_back({functionBody, arguments});
}

void SimWebView::runPrintOperation(Window& window) {
  printedOn.push_back(&window);
  // Each window is recorded above, but only a simulated one can show the print sheet.
  if (auto* sim = dynamic_cast<SimWindow*>(&window)) sim->presentPrintSheet();
}

Answer<NavigationPolicy> SimWebView::proposeNavigation(const NavigationAction& action) {
  // The callback holds its own share of the slot, so a delegate may decide after this method has
  // returned.
  auto answer = makeAnswer<NavigationPolicy>();
  // With no delegate the navigation is allowed at once, so the slot is never left empty for that
  // reason.
  if (auto delegate = navigationDelegate.lock()) {
    delegate->decidePolicyForAction(shared_from_this(), action,
                                    makePolicyDecision([answer](NavigationPolicy policy) { *answer = policy; }));
  } else {
    *answer = NavigationPolicy::allow;
  }
  return answer;
}

// Works as proposeNavigation() does, for the response that came back, and also allows when there
// is no delegate.
Answer<NavigationPolicy> SimWebView::proposeResponse(const NavigationResponse& response) {
  auto answer = makeAnswer<NavigationPolicy>();
  if (auto delegate = navigationDelegate.lock()) {
    delegate->decidePolicyForResponse(shared_from_this(), response,
                                      makePolicyDecision([answer](NavigationPolicy policy) { *answer = policy; }));
  } else {
    *answer = NavigationPolicy::allow;
  }
  return answer;
}

void SimWebView::startProvisionalNavigation() {
  if (auto delegate = navigationDelegate.lock()) delegate->didStartProvisionalNavigation(shared_from_this());
}

void SimWebView::finishLoad(const Url& address, std::optional<std::string> pageTitle) {
  const bool titleChanged = currentTitle != pageTitle;
  currentTitle = std::move(pageTitle);
  changeUrlInPage(address);
  if (titleChanged) announceTitle();
  if (auto delegate = navigationDelegate.lock()) delegate->didFinishNavigation(shared_from_this());
}

void SimWebView::changeTitle(std::optional<std::string> pageTitle) {
  if (currentTitle == pageTitle) return;
  currentTitle = std::move(pageTitle);
  announceTitle();
}

void SimWebView::announceTitle() {
  if (auto delegate = navigationDelegate.lock()) delegate->webViewTitleDidChange(shared_from_this());
}

void SimWebView::changeUrlInPage(const Url& address) {
  // Compared before the assignment, which would hide the difference. The first address of a view
  // counts as a change, because currentUrl starts empty; loading the same address again announces
  // nothing.
  const bool changed = currentUrl != address;
  currentUrl = address;
  if (!changed) return;
  if (auto delegate = navigationDelegate.lock()) delegate->webViewUrlDidChange(shared_from_this());
}

void SimWebView::failLoad(const LoadError& error, bool provisional) {
  auto delegate = navigationDelegate.lock();
  if (!delegate) return;
  // A provisional failure and a later one go to different delegate methods. Neither touches the
  // current address or title.
  if (provisional) {
    delegate->didFailProvisionalNavigation(shared_from_this(), error);
  } else {
    delegate->didFailNavigation(shared_from_this(), error);
  }
}

PostResult SimWebView::postMessage(const std::string& name, ScriptBody body, bool mainFrame, SecurityOrigin origin) {
  PostResult result;
  ScriptMessage message{name, std::move(body), weak_from_this(), mainFrame, std::move(origin)};
  // This copy shares the slot in the result, so a reply made after the return still shows up
  // there.
  auto reply = result.reply;
  // The table gets a function that makes a reply, not a finished one; each reply it makes writes
  // to the same slot.
  result.delivered = configuration->controller->table.deliver(
      message, [reply] { return makeScriptReply([reply](ScriptReplyValue value) { *reply = value; }); });
  return result;
}

std::shared_ptr<WebView> SimWebView::requestNewWindow(const NavigationAction& action, const WindowFeatures& features) {
  auto delegate = uiDelegate.lock();
  if (!delegate) return nullptr;
  // The new page gets its own copy of the settings but the opener's controller itself, so a
  // handler added later through either page serves both.
  auto related = std::make_shared<SimWebViewConfiguration>(configuration->settings, configuration->controller);
  // Must come before the delegate is asked: makeWebView() returns null for a configuration that
  // isn't on this list.
  engine_.configurations.push_back(related);
  return delegate->createWebView(shared_from_this(), related, action, features);
}

std::shared_ptr<WebView> SimWebView::requestNewWindowWithLateFeatures(const NavigationAction& action,
                                                                      const WindowFeatures& features) {
  auto page = requestNewWindow(action, {});
  if (!page) return nullptr;
  // Locked afresh, as the delegate may have gone while it was making the view.
  if (auto delegate = uiDelegate.lock()) delegate->webViewDidReceiveWindowFeatures(shared_from_this(), page, features);
  return page;
}

void SimWebView::closeByScript() {
  if (auto delegate = uiDelegate.lock()) delegate->webViewDidClose(shared_from_this());
}

// The slot turns true once the alert is dismissed; empty means it is still up or there was no
// delegate.
Answer<bool> SimWebView::runAlert(const std::string& message, const FrameInfo& frame) {
  auto answer = makeAnswer<bool>();
  if (auto delegate = uiDelegate.lock()) {
    delegate->runAlertPanel(shared_from_this(), message, frame, Once<>([answer] { *answer = true; }));
  }
  return answer;
}

Answer<bool> SimWebView::runConfirm(const std::string& message, const FrameInfo& frame) {
  // Three outcomes can be told apart: true, false, and an empty slot for no answer yet.
  auto answer = makeAnswer<bool>();
  if (auto delegate = uiDelegate.lock()) {
    delegate->runConfirmPanel(shared_from_this(), message, frame,
                              Once<bool>([answer](bool value) { *answer = value; }, false));
  }
  return answer;
}

Answer<std::optional<std::string>> SimWebView::runPrompt(const std::string& prompt,
                                                         std::optional<std::string> defaultText,
                                                         const FrameInfo& frame) {
  // There are two layers of optional. An empty outer one means no answer yet; a filled outer one
  // with an empty inner one means the delegate answered without text. An answer of "ab" fills
  // both.
  auto answer = makeAnswer<std::optional<std::string>>();
  if (auto delegate = uiDelegate.lock()) {
    delegate->runTextInputPanel(
        shared_from_this(), prompt, defaultText, frame,
        Once<std::optional<std::string>>([answer](std::optional<std::string> text) { *answer = std::move(text); },
                                         std::nullopt));
  }
  return answer;
}

Answer<FileChoice> SimWebView::runFileChooser(const OpenPanelParameters& parameters, const FrameInfo& frame) {
  // Starts empty; an answer of nullopt still fills the slot, so no choice made differs from no
  // answer yet.
  auto answer = makeAnswer<FileChoice>();
  if (auto delegate = uiDelegate.lock()) {
    delegate->runOpenPanel(shared_from_this(), parameters, frame,
                           Once<FileChoice>([answer](FileChoice urls) { *answer = std::move(urls); }, std::nullopt));
  }
  return answer;
}

void SimWebView::requestPrint() {
  if (auto delegate = uiDelegate.lock()) delegate->pagePrintRequested(shared_from_this());
}

Answer<MediaCaptureDecision> SimWebView::requestMediaCapture(const SecurityOrigin& topLevel, const FrameInfo& frame,
                                                             MediaCaptureRequest type) {
  // Without a delegate the slot stays empty, which a test must not read as a denial.
  auto answer = makeAnswer<MediaCaptureDecision>();
  if (auto delegate = uiDelegate.lock()) {
    delegate->requestMediaCapturePermission(
        shared_from_this(), topLevel, frame, type,
        Once<MediaCaptureDecision>([answer](MediaCaptureDecision decision) { *answer = decision; },
                                   MediaCaptureDecision::deny));
  }
  return answer;
}

void SimWebView::pageSetsCapture(CaptureState cameraState, CaptureState microphoneState) {
  // Both states change before the notice, so the delegate reads the new pair. Changes by the page
  // don't enter cameraSets or microphoneSets, which list only what the app set.
  camera = cameraState;
  microphone = microphoneState;
  if (auto delegate = uiDelegate.lock()) delegate->webViewCaptureStateDidChange(shared_from_this());
}

void SimWebView::terminateWebProcess() {
  // A dead process holds no devices, so both states are cleared before the delegate hears of its
  // end. The address and title are kept.
  camera = CaptureState::none;
  microphone = CaptureState::none;
  if (auto delegate = navigationDelegate.lock()) delegate->webContentProcessDidTerminate(shared_from_this());
}

std::shared_ptr<SimDownload> SimWebView::startDownload() {
  // The download refers to its view weakly and doesn't keep it alive.
  auto download = std::make_shared<SimDownload>(weak_from_this());
  // This is the delegate's chance to call setDelegate() on the download; until that is done, its
  // drivers reach nobody.
  if (auto delegate = navigationDelegate.lock()) delegate->navigationDidBecomeDownload(shared_from_this(), download);
  return download;
}

Answer<std::optional<Url>> SimDownload::askDestination(const std::string& suggestedFilename) {
  // Two layers again: an inner nullopt is an answer that names no destination.
  auto answer = makeAnswer<std::optional<Url>>();
  if (auto target = delegate.lock()) {
    target->decideDestination(
        shared_from_this(), suggestedFilename,
        Once<std::optional<Url>>([answer](std::optional<Url> url) { *answer = std::move(url); }, std::nullopt));
  }
  return answer;
}

void SimDownload::finish() {
  if (auto target = delegate.lock()) target->downloadDidFinish(shared_from_this());
}

void SimDownload::fail(const LoadError& error) {
  if (auto target = delegate.lock()) target->downloadDidFail(shared_from_this(), error);
}

std::shared_ptr<WebViewConfiguration> SimWebEngine::makeConfiguration(const WebViewSettings& settings) {
  WebViewSettings made = settings;
  // This can only turn persistence on. A request for false then gives true, while with the switch
  // off the request stands as made.
  if (persistentStores) made.persistentDataStore = true;
  // Each configuration made here starts with a controller of its own; only requestNewWindow()
  // shares one.
  auto configuration = std::make_shared<SimWebViewConfiguration>(made, std::make_shared<SimContentController>());
  configurations.push_back(configuration);
  return configuration;
}

std::shared_ptr<WebView> SimWebEngine::makeWebView(WebViewConfiguration& configuration) {
  for (const auto& known : configurations) {
    // Matched by address, not by equal settings. The match also recovers the shared pointer, which
    // lets the view share ownership of its configuration.
    if (known.get() == &configuration) {
      auto view = std::make_shared<SimWebView>(*this, known);
      views.push_back(view);
      return view;
    }
  }
  return nullptr;  // a configuration of another engine
}

}  // namespace qlm::sim
