#pragma once
// One web view of the engine. All calls on the main thread.
#include "portal/core/url.hpp"
#include "portal/platform/web_types.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qlm {

class NavigationDelegate;
class UiDelegate;
class Window;

class WebView {
 public:
  virtual ~WebView() = default;

  // Set right after the view is made; held weakly. Cleared when a child closes.
  virtual void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) = 0;
  virtual void setUiDelegate(std::weak_ptr<UiDelegate> delegate) = 0;
  virtual void setAllowsBackForwardGestures(bool allowed) = 0;

  // The engine's own agent, read once at launch to compose the app's agent.
  virtual std::string defaultUserAgent() const = 0;
  virtual std::string customUserAgent() const = 0;
  // False when the engine refused the agent and kept the old one.
  virtual bool setCustomUserAgent(const std::string& agent) = 0;

  // 1 is 100 %.
  virtual double pageZoom() const = 0;
  virtual void setPageZoom(double zoom) = 0;

  virtual std::optional<Url> url() const = 0;
  virtual std::optional<std::string> title() const = 0;
  // Default cache policy; the load fails after `timeoutSeconds` without an answer.
  virtual void load(const Url& url, double timeoutSeconds) = 0;
  // A local file, reading nothing outside `readAccess`.
  virtual void loadFile(const Url& fileUrl, const Url& readAccess) = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual void stopLoading() = 0;

  virtual double alpha() const = 0;
  virtual void setAlpha(double alpha) = 0;
  // Fades to `alpha` over `seconds`; alpha() reads the target at once.
  virtual void animateAlpha(double alpha, double seconds) = 0;
  virtual bool isHidden() const = 0;
  virtual void setHidden(bool hidden) = 0;

  virtual CaptureState cameraCaptureState() const = 0;
  virtual CaptureState microphoneCaptureState() const = 0;
  virtual void setCameraCaptureState(CaptureState state) = 0;
  virtual void setMicrophoneCaptureState(CaptureState state) = 0;

  // Runs `functionBody` as an async function in the main frame's page world,
  // the arguments bound by name; no result, a failure is dropped.
  virtual void callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) = 0;

  // Runs the page's print operation as a sheet on `window`: it does not
  // block, counts for hasAttachedSheet and ends with endAttachedSheet
  // (nothing printed); the page prints once the user chose to.
  virtual void runPrintOperation(Window& window) = 0;

  virtual bool hasPersistentDataStore() const = 0;
};

}  // namespace qlm
