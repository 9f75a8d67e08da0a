#pragma once
// UI side of the page bridge: loads the web-process extension that binds
// `window.webkit.messageHandlers` in every frame, and hands each message to
// C++ with the sending frame's facts as the engine reported them.
#include "portal/core/page_message.hpp"
#include "portal/core/security_origin.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace qlm::linux_backend {

struct BridgeChannel {
  std::string name;
  bool replies = false;
};

// "scheme://host[:port]" as the engine serializes origins; nothing for an
// opaque origin ("null") or anything that is not an origin.
std::optional<SecurityOrigin> securityOriginFromSerialized(std::string_view text);

struct BridgeMessage {
  std::string channel;
  ScriptBody body;
  bool isMainFrame = false;
  std::optional<SecurityOrigin> origin;  // none when the frame's origin is opaque
};

// The one answer to a message. Move-only; the first answer wins and later
// ones are ignored. A message on a replying channel that is dropped without an
// answer is answered "refused", so the page's promise always settles.
class BridgeReply {
 public:
  BridgeReply() = default;
  explicit BridgeReply(WebKitUserMessage* message);  // takes a reference
  BridgeReply(BridgeReply&& other) noexcept = default;
  BridgeReply& operator=(BridgeReply&& other) noexcept;
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;
  ~BridgeReply();

  bool expectsReply() const { return static_cast<bool>(message_); }
  // `jsonObject` is the JSON text of the result object.
  void result(const std::string& jsonObject);
  void error(const std::string& message);

 private:
  void send(bool isResult, const std::string& text);
  GObjectPtr<WebKitUserMessage> message_;
};

using BridgeHandler = std::function<void(BridgeMessage, BridgeReply)>;

// Every web process of `context` loads the extensions in `extensionFolder`
// (which must hold the bridge module and nothing else) and binds `channels`.
// Call before the context's first web view loads anything.
void installBridgeExtension(WebKitWebContext* context, const std::string& extensionFolder,
                            const std::vector<BridgeChannel>& channels);

// Who called window.open, as the extension saw it just before the call.
// A hint only: links with a target and forms open windows without it.
struct OpenNote {
  bool isMainFrame = false;
  std::optional<SecurityOrigin> origin;
  std::string url;
};
using OpenNoteHandler = std::function<void(OpenNote)>;

// What a frame was about to make the engine ask: the engine's own request
// names no frame. fileChooserDone ends the fileChooser note of the same text
// (the call's number): the call that might have opened a chooser has run.
// link and linkDownload are clicks on a link (text: its address), which the
// engine's navigation question does not tie to a frame either.
enum class FrameNoteKind { alert, confirm, prompt, fileChooser, fileChooserDone, mediaCapture, link, linkDownload };

// Which frame called, as the extension saw it just before the call.
struct FrameNote {
  FrameNoteKind kind = FrameNoteKind::alert;
  bool isMainFrame = false;
  std::optional<SecurityOrigin> origin;     // none when opaque
  std::optional<SecurityOrigin> topOrigin;  // the page's main frame's
  std::optional<std::string> text;          // a dialog's message; none when too long
};
using FrameNoteHandler = std::function<void(FrameNote)>;

// Receives the bridge's messages of one web view while it lives.
class BridgeReceiver {
 public:
  BridgeReceiver(WebKitWebView* view, BridgeHandler onMessage, OpenNoteHandler onOpenNote = {},
                 FrameNoteHandler onFrameNote = {});
  ~BridgeReceiver();
  BridgeReceiver(const BridgeReceiver&) = delete;
  BridgeReceiver& operator=(const BridgeReceiver&) = delete;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace qlm::linux_backend
