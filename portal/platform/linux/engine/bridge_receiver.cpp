#include "portal/platform/linux/engine/bridge_receiver.hpp"

#include "portal/core/url.hpp"
#include "portal/platform/linux/engine/bridge_wire.hpp"

#include <webkit/webkit.h>

#include <cstring>

namespace qlm::linux_backend {

std::optional<SecurityOrigin> securityOriginFromSerialized(std::string_view text) {
  std::optional<Url> url = Url::parse(text);
  if (!url) return std::nullopt;
  std::optional<std::string> scheme = url->scheme();
  std::optional<std::string> host = url->host();
  // An origin is exactly scheme, host and port: anything more is not one.
  if (!scheme || !host || !url->percentEncodedPath().empty() || url->query() || url->fragment()) return std::nullopt;
  int port = url->port().value_or(0);
  if ((*scheme == "https" && port == 443) || (*scheme == "http" && port == 80)) port = 0;
  return SecurityOrigin{*scheme, *host, port};
}

BridgeReply::BridgeReply(WebKitUserMessage* message) : message_(GObjectPtr<WebKitUserMessage>::ref(message)) {}

BridgeReply& BridgeReply::operator=(BridgeReply&& other) noexcept {
  if (this != &other) {
    send(false, wire::refusedError);
    message_ = std::move(other.message_);
  }
  return *this;
}

BridgeReply::~BridgeReply() { send(false, wire::refusedError); }

void BridgeReply::result(const std::string& jsonObject) { send(true, jsonObject); }
void BridgeReply::error(const std::string& message) { send(false, message); }

void BridgeReply::send(bool isResult, const std::string& text) {
  if (!message_) return;
  webkit_user_message_send_reply(
      message_.get(),
      webkit_user_message_new(wire::replyName, g_variant_new(wire::replyFormat, isResult, text.c_str())));
  message_.reset();
}

void installBridgeExtension(WebKitWebContext* context, const std::string& extensionFolder,
                            const std::vector<BridgeChannel>& channels) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE(wire::channelsFormat));
  for (const BridgeChannel& channel : channels) {
    g_variant_builder_add(&builder, "(sb)", channel.name.c_str(), channel.replies);
  }
  webkit_web_context_set_web_process_extensions_directory(context, extensionFolder.c_str());
  webkit_web_context_set_web_process_extensions_initialization_user_data(context, g_variant_builder_end(&builder));
}

struct BridgeReceiver::Connection {
  GWeakRef view;  // the view may go first; then there is nothing to disconnect
  gulong handler = 0;
  BridgeHandler onMessage;
  OpenNoteHandler onOpenNote;
  FrameNoteHandler onFrameNote;

  static gboolean received(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<Connection*>(data);
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (params == nullptr) return FALSE;
    if (std::strcmp(name, wire::postName) == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE(wire::postFormat))) {
      self->post(message, params);
      return TRUE;
    }
    if (std::strcmp(name, wire::openName) == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE(wire::openFormat))) {
      self->openNote(params);
      return TRUE;
    }
    if (std::strcmp(name, wire::noteName) == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE(wire::noteFormat))) {
      self->frameNote(params);
      return TRUE;
    }
    return FALSE;
  }

  void post(WebKitUserMessage* message, GVariant* params) {
    const char* channel = nullptr;
    gboolean isText = FALSE;
    g_autoptr(GVariant) bytes = nullptr;
    gboolean isMain = FALSE;
    const char* origin = nullptr;
    gboolean expectsReply = FALSE;
    g_variant_get(params, "(&sb@ayb&sb)", &channel, &isText, &bytes, &isMain, &origin, &expectsReply);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    ScriptBody body =
        isText ? ScriptBody::ofText(std::string(data != nullptr ? data : "", size)) : ScriptBody::notText();
    BridgeMessage parsed{channel, std::move(body), isMain != FALSE, securityOriginFromSerialized(origin)};
    BridgeReply reply(expectsReply ? message : nullptr);
    if (onMessage) onMessage(std::move(parsed), std::move(reply));
  }

  void openNote(GVariant* params) {
    gboolean isMain = FALSE;
    const char* origin = nullptr;
    const char* url = nullptr;
    g_variant_get(params, "(b&s&s)", &isMain, &origin, &url);
    if (onOpenNote) onOpenNote(OpenNote{isMain != FALSE, securityOriginFromSerialized(origin), url});
  }

  void frameNote(GVariant* params) {
    const char* kind = nullptr;
    gboolean isMain = FALSE;
    const char* origin = nullptr;
    const char* top = nullptr;
    gboolean hasText = FALSE;
    const char* text = nullptr;
    g_variant_get(params, "(&sb&s&sb&s)", &kind, &isMain, &origin, &top, &hasText, &text);
    std::optional<FrameNoteKind> known = noteKind(kind);
    if (!known || !onFrameNote) return;
    FrameNote note{*known, isMain != FALSE, securityOriginFromSerialized(origin), securityOriginFromSerialized(top),
                   std::nullopt};
    if (hasText) note.text = text;
    onFrameNote(std::move(note));
  }

  static std::optional<FrameNoteKind> noteKind(std::string_view kind) {
    if (kind == wire::noteAlert) return FrameNoteKind::alert;
    if (kind == wire::noteConfirm) return FrameNoteKind::confirm;
    if (kind == wire::notePrompt) return FrameNoteKind::prompt;
    if (kind == wire::noteFileChooser) return FrameNoteKind::fileChooser;
    if (kind == wire::noteFileChooserDone) return FrameNoteKind::fileChooserDone;
    if (kind == wire::noteMediaCapture) return FrameNoteKind::mediaCapture;
    if (kind == wire::noteLink) return FrameNoteKind::link;
    if (kind == wire::noteLinkDownload) return FrameNoteKind::linkDownload;
    return std::nullopt;
  }
};

BridgeReceiver::BridgeReceiver(WebKitWebView* view, BridgeHandler onMessage, OpenNoteHandler onOpenNote,
                               FrameNoteHandler onFrameNote)
    : connection_(std::make_unique<Connection>()) {
  g_weak_ref_init(&connection_->view, view);
  connection_->onMessage = std::move(onMessage);
  connection_->onOpenNote = std::move(onOpenNote);
  connection_->onFrameNote = std::move(onFrameNote);
  connection_->handler =
      g_signal_connect(view, "user-message-received", G_CALLBACK(Connection::received), connection_.get());
}

BridgeReceiver::~BridgeReceiver() {
  if (auto view = GObjectPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&connection_->view)))) {
    g_signal_handler_disconnect(view.get(), connection_->handler);
  }
  g_weak_ref_clear(&connection_->view);
}

}  // namespace qlm::linux_backend
