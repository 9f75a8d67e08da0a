#pragma once
// Making web views: the configuration with its named channels, and the view.
#include "portal/platform/script_message.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qlm {

class WebView;

// Registers named channels in the page content world. Called at launch,
// before the first load; handlers are held weakly and called on the main thread.
class ContentController {
 public:
  virtual ~ContentController() = default;
  virtual void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) = 0;
  virtual void addScriptMessageHandlerWithReply(const std::string& name,
                                                std::weak_ptr<ScriptMessageReplyHandler> handler) = 0;
};

struct WebViewSettings {
  bool persistentDataStore = false;
  bool javaScriptEnabled = true;
  bool javaScriptCanOpenWindowsAutomatically = true;
  bool mediaPlaybackRequiresUserAction = false;
};

class WebViewConfiguration {
 public:
  virtual ~WebViewConfiguration() = default;
  virtual ContentController& contentController() = 0;
  virtual bool isPersistent() const = 0;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // Once at launch, for the main web view.
  virtual std::shared_ptr<WebViewConfiguration> makeConfiguration(const WebViewSettings& settings) = 0;
  // The main view at launch, and a child from the configuration that the
  // engine supplied with its new-window request (it links the child to its opener).
  virtual std::shared_ptr<WebView> makeWebView(WebViewConfiguration& configuration) = 0;
};

}  // namespace qlm
