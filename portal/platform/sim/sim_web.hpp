#pragma once
// The simulated web engine: views whose loads and scripts a test reads, and
// drivers for what a page or the network would do.
#include "portal/platform/channel_table.hpp"
#include "portal/platform/download.hpp"
#include "portal/platform/navigation_delegate.hpp"
#include "portal/platform/ui_delegate.hpp"
#include "portal/platform/web_engine.hpp"
#include "portal/platform/web_view.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::sim {

// An answer a driver waits for; filled when the core answers, maybe later.
template <class T>
using Answer = std::shared_ptr<std::optional<T>>;

template <class T>
Answer<T> makeAnswer() {
  return std::make_shared<std::optional<T>>();
}

class SimContentController : public ContentController {
 public:
  void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) override;
  void addScriptMessageHandlerWithReply(const std::string& name,
                                        std::weak_ptr<ScriptMessageReplyHandler> handler) override;
  // In registration order.
  std::vector<std::string> channelNames() const { return table.names(); }
  ChannelTable table;
};

class SimWebViewConfiguration : public WebViewConfiguration {
 public:
  SimWebViewConfiguration(WebViewSettings viewSettings, std::shared_ptr<SimContentController> channels)
      : settings(viewSettings), controller(std::move(channels)) {}
  ContentController& contentController() override { return *controller; }
  bool isPersistent() const override { return settings.persistentDataStore; }
  WebViewSettings settings;
  // A page opened from another shares its opener's channels, as engines do.
  std::shared_ptr<SimContentController> controller;
};

struct LoadRecord {
  Url url;
  double timeoutSeconds = 0;
  bool isFile = false;
  std::optional<Url> readAccess;
};

struct ScriptRecord {
  std::string functionBody;
  ScriptArguments arguments;
  std::optional<std::string> argument(const std::string& name) const;
};

// What a posted message met: no channel of that name, or a handler and maybe a reply.
struct PostResult {
  bool delivered = false;
  Answer<ScriptReplyValue> reply = makeAnswer<ScriptReplyValue>();
};

class SimWebEngine;
class SimDownload;

class SimWebView : public WebView, public std::enable_shared_from_this<SimWebView> {
 public:
  SimWebView(SimWebEngine& engine, std::shared_ptr<SimWebViewConfiguration> configuration);

  void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override { navigationDelegate = delegate; }
  void setUiDelegate(std::weak_ptr<UiDelegate> delegate) override { uiDelegate = delegate; }
  void setAllowsBackForwardGestures(bool allowed) override { backForwardGestures = allowed; }
  std::string defaultUserAgent() const override;
  std::string customUserAgent() const override { return customAgent; }
  bool setCustomUserAgent(const std::string& agent) override;
  double pageZoom() const override { return zoom; }
  void setPageZoom(double value) override { zoom = value; }
  std::optional<Url> url() const override { return currentUrl; }
  std::optional<std::string> title() const override { return currentTitle; }
  void load(const Url& address, double timeoutSeconds) override;
  void loadFile(const Url& fileUrl, const Url& readAccess) override;
  void reload() override { ++reloadCount; }
  void goBack() override { ++backCount; }
  void goForward() override { ++forwardCount; }
  void stopLoading() override { ++stopCount; }
  double alpha() const override { return alphaValue; }
  void setAlpha(double value) override { alphaValue = value; }
  void animateAlpha(double value, double seconds) override;
  bool isHidden() const override { return hidden; }
  void setHidden(bool value) override { hidden = value; }
  CaptureState cameraCaptureState() const override { return camera; }
  CaptureState microphoneCaptureState() const override { return microphone; }
  // The app's settings are recorded in order, as well as applied.
  void setCameraCaptureState(CaptureState state) override {
    camera = state;
    cameraSets.push_back(state);
  }
  void setMicrophoneCaptureState(CaptureState state) override {
    microphone = state;
    microphoneSets.push_back(state);
  }
  void callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) override;
  void runPrintOperation(Window& window) override;
  bool hasPersistentDataStore() const override { return configuration->isPersistent(); }

  // Drivers: what the page, the user or the network does.
  Answer<NavigationPolicy> proposeNavigation(const NavigationAction& action);
  Answer<NavigationPolicy> proposeResponse(const NavigationResponse& response);
  void startProvisionalNavigation();
  // The page at `address` finished loading; a new address is announced first, as at its commit.
  void finishLoad(const Url& address, std::optional<std::string> pageTitle = std::nullopt);
  // The page changed its own address without a load (history, fragment).
  void changeUrlInPage(const Url& address);
  // A script set document.title: the delegate hears of a real change.
  void changeTitle(std::optional<std::string> pageTitle);
  void failLoad(const LoadError& error, bool provisional);
  PostResult postMessage(const std::string& name, ScriptBody body, bool mainFrame, SecurityOrigin origin);
  std::shared_ptr<WebView> requestNewWindow(const NavigationAction& action, const WindowFeatures& features = {});
  // As an engine that knows the features only once the new view exists:
  // none with the request, then `features` for the view that came back.
  std::shared_ptr<WebView> requestNewWindowWithLateFeatures(const NavigationAction& action,
                                                            const WindowFeatures& features);
  void closeByScript();
  Answer<bool> runAlert(const std::string& message, const FrameInfo& frame);
  Answer<bool> runConfirm(const std::string& message, const FrameInfo& frame);
  Answer<std::optional<std::string>> runPrompt(const std::string& prompt, std::optional<std::string> defaultText,
                                               const FrameInfo& frame);
  Answer<FileChoice> runFileChooser(const OpenPanelParameters& parameters, const FrameInfo& frame);
  void requestPrint();
  // A frame asks for the camera or microphone; the delegate's decision, if it gave one.
  Answer<MediaCaptureDecision> requestMediaCapture(const SecurityOrigin& topLevel, const FrameInfo& frame,
                                                   MediaCaptureRequest type);
  // The page's call starts, changes or ends its devices; the UI delegate hears of it.
  void pageSetsCapture(CaptureState cameraState, CaptureState microphoneState);
  // The view's web process ended.
  void terminateWebProcess();
  // The engine turned a navigation into a download.
  std::shared_ptr<SimDownload> startDownload();

  // State a test reads.
  std::shared_ptr<SimWebViewConfiguration> configuration;
  std::weak_ptr<NavigationDelegate> navigationDelegate;
  std::weak_ptr<UiDelegate> uiDelegate;
  bool backForwardGestures = false;
  std::string customAgent;
  double zoom = 1.0;
  std::optional<Url> currentUrl;
  std::optional<std::string> currentTitle;
  std::vector<LoadRecord> loads;
  std::vector<ScriptRecord> scripts;
  int backCount = 0;
  int forwardCount = 0;
  int stopCount = 0;
  int reloadCount = 0;
  std::vector<Window*> printedOn;
  double alphaValue = 1.0;
  std::optional<double> alphaAnimationSeconds;
  bool hidden = false;
  CaptureState camera = CaptureState::none;
  CaptureState microphone = CaptureState::none;
  std::vector<CaptureState> cameraSets;
  std::vector<CaptureState> microphoneSets;

 private:
  void announceTitle();
  SimWebEngine& engine_;
};

class SimDownload : public Download, public std::enable_shared_from_this<SimDownload> {
 public:
  explicit SimDownload(std::weak_ptr<WebView> from) : from_(std::move(from)) {}
  std::shared_ptr<WebView> webView() const override { return from_.lock(); }
  void setDelegate(std::weak_ptr<DownloadDelegate> value) override { delegate = value; }

  // Drivers.
  Answer<std::optional<Url>> askDestination(const std::string& suggestedFilename);
  void finish();
  void fail(const LoadError& error);

  std::weak_ptr<DownloadDelegate> delegate;

 private:
  std::weak_ptr<WebView> from_;
};

class SimWebEngine : public WebEngine {
 public:
  std::shared_ptr<WebViewConfiguration> makeConfiguration(const WebViewSettings& settings) override;
  std::shared_ptr<WebView> makeWebView(WebViewConfiguration& configuration) override;

  std::string engineAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
  // Driver: stores that outlive the run whatever the app asks (the launch's other branch).
  bool persistentStores = false;
  // When set, a custom agent is refused as WebKitGTK does for a bad header.
  bool refusesUserAgents = false;
  std::vector<std::shared_ptr<SimWebViewConfiguration>> configurations;
  std::vector<std::shared_ptr<SimWebView>> views;
};

}  // namespace qlm::sim
