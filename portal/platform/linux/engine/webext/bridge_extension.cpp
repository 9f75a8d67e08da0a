// The bridge's web-process extension. For every frame it gives the page
// `window.webkit.messageHandlers.<channel>.postMessage` and forwards each
// message to the UI process together with facts the page cannot forge: whether
// the sending frame is the main frame and the frame's security origin, read
// from an isolated script world the page has no access to.
#include "bridge_installer_js.hpp"
#include "portal/platform/linux/engine/bridge_wire.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/startup_times.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace wire = qlm::linux_backend::wire;
using qlm::linux_backend::GObjectPtr;
using ValuePtr = GObjectPtr<JSCValue>;
using FramePtr = GObjectPtr<WebKitFrame>;

struct Channel {
  std::string name;
  bool replies;
};

struct Extension {
  WebKitWebProcessExtension* extension = nullptr;
  WebKitScriptWorld* isolatedWorld = nullptr;
  std::vector<Channel> channels;
};
Extension state;

// The user data of one native function: which frame it was made for.
enum class BindingKind { post, openNote, callNote };

struct Binding {
  GWeakRef frame;
  guint64 pageId;
  BindingKind kind;
  std::string channel;  // a post's only
  bool replies;
  bool isolated = false;  // made for the extension's own world, not the page's
};

struct PendingReply {
  ValuePtr resolve;
  ValuePtr reject;  // takes the error message, makes the Error itself
};

// bridge_installer.js, embedded at build time: it runs in the page's world
// before any page script.

void freeBinding(gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  g_weak_ref_clear(&binding->frame);
  delete binding;
}

// Results of calls made for their effect only.
void discard(JSCValue* value) { ValuePtr::adopt(value); }

void rejectWith(JSCValue* reject, const char* message) {
  discard(jsc_value_function_call(reject, G_TYPE_STRING, message, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(reject));
}

void finishPending(PendingReply* pending, WebKitUserMessage* reply) {
  GVariant* params = reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
  if (reply == nullptr || std::strcmp(webkit_user_message_get_name(reply), wire::replyName) != 0 || params == nullptr ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::replyFormat))) {
    rejectWith(pending->reject.get(), wire::refusedError);
    return;
  }
  gboolean isResult = FALSE;
  const char* text = nullptr;
  g_variant_get(params, "(b&s)", &isResult, &text);
  if (!isResult) {
    rejectWith(pending->reject.get(), text);
    return;
  }
  JSCContext* context = jsc_value_get_context(pending->resolve.get());
  auto value = ValuePtr::adopt(jsc_value_new_from_json(context, text));
  if (!value || jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);
    rejectWith(pending->reject.get(), wire::refusedError);
    return;
  }
  discard(jsc_value_function_call(pending->resolve.get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
  jsc_context_clear_exception(context);
}

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  g_autoptr(GError) error = nullptr;
  auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  finishPending(pending, reply.get());
  delete pending;
}

// The frame's origin as the engine has it, through the isolated world's own
// window object (the page's `window.origin` may have been redefined).
std::string frameOrigin(WebKitFrame* frame) {
  auto isolated =
      GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, state.isolatedWorld));
  auto global = ValuePtr::adopt(jsc_context_get_global_object(isolated.get()));
  auto origin = ValuePtr::adopt(jsc_value_object_get_property(global.get(), "origin"));
  std::string text = "null";
  if (origin && jsc_value_is_string(origin.get())) {
    g_autofree char* chars = jsc_value_to_string(origin.get());
    text = chars;
  }
  jsc_context_clear_exception(isolated.get());
  return text;
}

// The frame the function was made for, when it still shows the document the
// function belongs to. A function kept from an earlier document (say by a
// window that held it across a navigation) must not speak for the new one.
FramePtr currentFrame(Binding* binding) {
  auto frame = FramePtr::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame)));
  if (!frame) return {};
  auto now = GObjectPtr<JSCContext>::adopt(
      binding->isolated ? webkit_frame_get_js_context_for_script_world(frame.get(), state.isolatedWorld)
                        : webkit_frame_get_js_context(frame.get()));
  if (now.get() != jsc_context_get_current()) return {};
  return frame;
}

JSCValue* argument(GPtrArray* args, guint index) {
  return index < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, index)) : nullptr;
}

// The body's text exactly, U+0000 and all; none when it is no string, has a
// lone surrogate (`exact` false: the installer's check) or is too long.
std::optional<std::string> exactBody(JSCValue* body, JSCValue* exact) {
  if (body == nullptr || !jsc_value_is_string(body) || exact == nullptr || !jsc_value_is_boolean(exact) ||
      !jsc_value_to_boolean(exact)) {
    return std::nullopt;
  }
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(body);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > wire::bodyMaxBytes || (size > 0 && data == nullptr)) return std::nullopt;
  std::string text(data != nullptr ? data : "", size);
  // U+0000 is text too; GLib's check stops at it, so each run between is checked.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return std::nullopt;
    start = end + 1;
  }
  return text;
}

void onPost(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  JSCValue* body = argument(args, 0);
  JSCValue* exact = argument(args, 1);
  JSCValue* resolve = binding->replies ? argument(args, 2) : nullptr;
  JSCValue* reject = binding->replies ? argument(args, 3) : nullptr;
  if (binding->replies && (resolve == nullptr || reject == nullptr)) return;
  FramePtr frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (!frame || page == nullptr) {
    if (reject != nullptr) rejectWith(reject, wire::refusedError);
    return;
  }
  const std::optional<std::string> text = exactBody(body, exact);
  const std::string origin = frameOrigin(frame.get());
  const gboolean isMain = webkit_frame_is_main_frame(frame.get());
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text ? text->data() : "", text ? text->size() : 0, 1);
  WebKitUserMessage* message =
      webkit_user_message_new(wire::postName, g_variant_new("(sb@aybsb)", binding->channel.c_str(), text.has_value(),
                                                            bytes, isMain, origin.c_str(), binding->replies));
  if (!binding->replies) {
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
    return;
  }
  auto* pending = new PendingReply{ValuePtr::ref(resolve), ValuePtr::ref(reject)};
  webkit_web_page_send_message_to_view(page, message, nullptr, onReply, pending);
}

void onOpen(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  JSCValue* url = argument(args, 0);
  FramePtr frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (!frame || page == nullptr || url == nullptr || !jsc_value_is_string(url)) return;
  g_autofree char* chars = jsc_value_to_string(url);
  std::string origin = frameOrigin(frame.get());
  gboolean isMain = webkit_frame_is_main_frame(frame.get());
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(wire::openName, g_variant_new(wire::openFormat, isMain, origin.c_str(), chars)),
      nullptr, nullptr, nullptr);
}

// Deprecated for a future with frames in other processes; this engine keeps
// a page's frames in one process, and nothing else names the top document.
WebKitFrame* mainFrameOf(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

bool isNoteKind(const char* kind) {
  for (const char* known :
       {wire::noteAlert, wire::noteConfirm, wire::notePrompt, wire::noteFileChooser, wire::noteFileChooserDone,
        wire::noteMediaCapture, wire::noteLink, wire::noteLinkDownload}) {
    if (std::strcmp(kind, known) == 0) return true;
  }
  return false;
}

// The frame is about to make the engine ask the app something: tell the app
// first which frame it is, from facts the page cannot touch.
void onNote(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  JSCValue* kind = argument(args, 0);
  JSCValue* text = argument(args, 1);
  if (kind == nullptr || text == nullptr || !jsc_value_is_string(kind) || !jsc_value_is_string(text)) return;
  g_autofree char* kindChars = jsc_value_to_string(kind);
  if (kindChars == nullptr || !isNoteKind(kindChars)) return;
  FramePtr frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (!frame || page == nullptr) return;
  g_autofree char* textChars = jsc_value_to_string(text);
  std::string message = textChars != nullptr ? textChars : "";
  const bool hasText = message.size() <= wire::bodyMaxBytes;
  if (!hasText) message.clear();
  const std::string origin = frameOrigin(frame.get());
  const gboolean isMain = webkit_frame_is_main_frame(frame.get());
  const std::string top = frameOrigin(mainFrameOf(page));
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(wire::noteName, g_variant_new(wire::noteFormat, kindChars, isMain, origin.c_str(),
                                                            top.c_str(), hasText, message.c_str())),
      nullptr, nullptr, nullptr);
}

ValuePtr nativeFunction(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame, BindingKind kind,
                        const Channel* channel = nullptr, bool isolated = false) {
  auto* binding = new Binding{{},
                              webkit_web_page_get_id(page),
                              kind,
                              channel ? channel->name : std::string(),
                              channel ? channel->replies : false,
                              isolated};
  g_weak_ref_init(&binding->frame, frame);
  GCallback callback = kind == BindingKind::post       ? G_CALLBACK(onPost)
                       : kind == BindingKind::openNote ? G_CALLBACK(onOpen)
                                                       : G_CALLBACK(onNote);
  return ValuePtr::adopt(
      jsc_value_new_function_variadic(context, nullptr, callback, binding, freeBinding, G_TYPE_NONE));
}

// Clicks on links, seen from the extension's own world, where the page can
// neither stop the listener (it runs first, capturing on the window) nor
// change what it reads: the engine asks about the navigation right after, and
// the note tells which frame's link it was and whether it asked for a
// download.
constexpr const char* linkWatcherSource = R"JS((function (note) {
  addEventListener('click', function (event) {
    const path = event.composedPath();
    for (let i = 0; i < path.length; i++) {
      const node = path[i];
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute('href')) {
        note(node.hasAttribute('download') ? 'link-download' : 'link', node.href);
        return;
      }
    }
  }, true);
}))JS";

void watchLinks(WebKitWebPage* page, WebKitFrame* frame) {
  auto context =
      GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, state.isolatedWorld));
  ValuePtr note = nativeFunction(context.get(), page, frame, BindingKind::callNote, nullptr, true);
  auto watcher = ValuePtr::adopt(jsc_context_evaluate(context.get(), linkWatcherSource, -1));
  if (watcher && jsc_value_is_function(watcher.get())) {
    discard(jsc_value_function_call(watcher.get(), JSC_TYPE_VALUE, note.get(), G_TYPE_NONE));
  }
  jsc_context_clear_exception(context.get());
}

void installBridge(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame);

// Timed for the first window only (startup_times.hpp).
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  static bool first = true;
  if (first) qlm::linux_backend::startupTime("bridge-installing");
  installBridge(world, page, frame);
  if (first) qlm::linux_backend::startupTime("bridge-installed");
  first = false;
}

void installBridge(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  auto owned = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  JSCContext* context = owned.get();
  // A window kept for its origin's next document is cleared again and keeps
  // its bindings; by then its builtins may be the page's, so the installer,
  // which uses them, runs only in a fresh window. Asking for the property
  // runs no page code.
  auto global = ValuePtr::adopt(jsc_context_get_global_object(context));
  if (jsc_value_object_has_property(global.get(), "webkit")) return;
  auto natives = ValuePtr::adopt(jsc_value_new_object(context, nullptr, nullptr));
  auto replying = ValuePtr::adopt(jsc_value_new_object(context, nullptr, nullptr));
  for (const Channel& channel : state.channels) {
    ValuePtr function = nativeFunction(context, page, frame, BindingKind::post, &channel);
    jsc_value_object_set_property(natives.get(), channel.name.c_str(), function.get());
    auto flag = ValuePtr::adopt(jsc_value_new_boolean(context, channel.replies));
    jsc_value_object_set_property(replying.get(), channel.name.c_str(), flag.get());
  }
  watchLinks(page, frame);
  ValuePtr noteOpen = nativeFunction(context, page, frame, BindingKind::openNote);
  ValuePtr note = nativeFunction(context, page, frame, BindingKind::callNote);
  auto installer = ValuePtr::adopt(
      jsc_context_evaluate(context, bridgeInstallerSource, static_cast<gssize>(sizeof bridgeInstallerSource - 1)));
  if (installer && jsc_value_is_function(installer.get())) {
    discard(jsc_value_function_call(installer.get(), JSC_TYPE_VALUE, natives.get(), JSC_TYPE_VALUE, replying.get(),
                                    JSC_TYPE_VALUE, noteOpen.get(), JSC_TYPE_VALUE, note.get(), G_TYPE_NONE));
  }
  // The exception's text is the page's to choose: it is never logged.
  if (jsc_context_get_exception(context) != nullptr) {
    g_printerr("[qlm] bridge not installed in a frame\n");
    jsc_context_clear_exception(context);
  }
}

// Channel names become property names; keep them to plain identifiers.
bool isChannelName(const char* name) {
  if (name == nullptr || !g_ascii_isalpha(name[0])) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!g_ascii_isalnum(*c)) return false;
  }
  return std::strlen(name) <= 64;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
  qlm::linux_backend::startupTime("extension-loaded");
  state.extension = extension;
  auto* data = const_cast<GVariant*>(userData);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE(wire::channelsFormat))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, data);
    const char* name = nullptr;
    gboolean replies = FALSE;
    while (g_variant_iter_next(&iter, "(&sb)", &name, &replies)) {
      if (isChannelName(name)) state.channels.push_back({name, replies != FALSE});
    }
  }
  state.isolatedWorld = webkit_script_world_new_with_name("qlm-bridge");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
