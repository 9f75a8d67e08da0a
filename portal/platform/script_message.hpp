#pragma once
// A message the page posted on a named channel, with the engine's own facts
// about who sent it, and the reply of a replying channel.
#include "portal/core/page_message.hpp"
#include "portal/core/plist_value.hpp"
#include "portal/platform/once.hpp"
#include "portal/platform/web_types.hpp"

#include <memory>
#include <string>
#include <variant>

namespace qlm {

class WebView;

struct ScriptMessage {
  std::string name;
  ScriptBody body;
  // The web view that received the message (compared by identity).
  std::weak_ptr<WebView> webView;
  bool isMainFrame = false;
  SecurityOrigin securityOrigin;
};

struct ScriptError {
  std::string message;
};
inline constexpr std::string_view scriptRefused = "refused";

// A result dictionary or an error string; exactly one per message.
using ScriptReplyValue = std::variant<PlistDictionary, ScriptError>;
using ScriptReply = Once<ScriptReplyValue>;

// A reply that answers "refused" when dropped unanswered.
template <class F>
ScriptReply makeScriptReply(F&& answer) {
  return ScriptReply(std::forward<F>(answer), ScriptReplyValue(ScriptError{std::string(scriptRefused)}));
}

// Receiver of a one-way channel. Called on the main thread.
class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;
};

// Receiver of a replying channel. Called on the main thread; the reply may be
// given later, but on the main thread.
class ScriptMessageReplyHandler {
 public:
  virtual ~ScriptMessageReplyHandler() = default;
  virtual void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) = 0;
};

}  // namespace qlm
