// The bridge's web-process extension. For every frame it gives the page
// `window.webkit.messageHandlers.<channel>.postMessage` and forwards each
// message to the UI process together with facts the page cannot forge: whether
// the sending frame is the main frame and the frame's security origin, read
// from an isolated script world the page has no access to.
#include "portal/platform/linux/bridge_wire.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace wire = qlm::linux_backend::wire;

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
};

struct PendingReply {
  JSCValue* resolve;
  JSCValue* reject;  // takes the error message, makes the Error itself
};

// Runs in the page's world before any page script, so the builtins it keeps
// are the real ones; the page can replace window.webkit's contents only for
// itself, never what the app learns about the sender. The same holds for the
// notes: a wrapper speaks for the frame it was made for, whatever the page
// does to it, and a frame can only ever reach its own wrappers or those of
// frames of its own origin.
constexpr const char* installerSource = R"JS((function (natives, replying, noteOpen, note) {
  'use strict';
  // A window kept for the next document of its origin is cleared again: its
  // bindings are still the right ones.
  if (Object.getOwnPropertyDescriptor(window, 'webkit') !== undefined) return;
  const P = Promise, E = Error, S = String, freeze = Object.freeze, define = Object.defineProperty,
        describe = Object.getOwnPropertyDescriptor, apply = Reflect.apply;
  const keys = Object.keys(natives);
  const handlers = {};
  for (let i = 0; i < keys.length; i++) {
    const native = natives[keys[i]];
    const post = replying[keys[i]]
      ? function postMessage(body) { return new P(function (resolve, reject) { native(body, resolve, function (m) { reject(new E(m)); }); }); }
      : function postMessage(body) { native(body); };
    handlers[keys[i]] = freeze({ postMessage: post });
  }
  define(window, 'webkit', { value: freeze({ messageHandlers: freeze(handlers) }), enumerable: false, configurable: false, writable: false });
  // Replaces owner[name] by make(original), keeping how the property looks.
  const wrap = function (owner, name, make) {
    const found = owner ? describe(owner, name) : undefined;
    if (found === undefined || typeof found.value !== 'function') return;
    define(owner, name, { value: make(found.value), enumerable: found.enumerable, configurable: found.configurable, writable: found.writable });
  };
  wrap(window, 'open', function (open) {
    return function open_(url) { noteOpen(url === undefined ? '' : S(url)); return apply(open, window, arguments); };
  });
  // The message is made a string once, here: what the app is told is what
  // the engine shows. The engine's own function always runs for this window.
  const text = function (args, index) { return args.length <= index || args[index] === undefined ? '' : S(args[index]); };
  wrap(window, 'alert', function (alert) {
    return function alert_() { const message = text(arguments, 0); note('alert', message); return apply(alert, window, [message]); };
  });
  wrap(window, 'confirm', function (confirm) {
    return function confirm_() { const message = text(arguments, 0); note('confirm', message); return apply(confirm, window, [message]); };
  });
  wrap(window, 'prompt', function (prompt) {
    return function prompt_() {
      const message = text(arguments, 0), initial = text(arguments, 1);
      note('prompt', message);
      return apply(prompt, window, [message, initial]);
    };
  });
  if (typeof MediaDevices === 'function') {
    wrap(MediaDevices.prototype, 'getUserMedia', function (getUserMedia) {
      return function getUserMedia_() { note('media', ''); return apply(getUserMedia, this, arguments); };
    });
  }
  // The file chooser opens from a click on a file input (a label's, the
  // keyboard's and script's clicks included) or from showPicker().
  if (typeof HTMLInputElement === 'function') {
    const input = HTMLInputElement.prototype;
    const typeOf = describe(input, 'type').get, path = describe(Event.prototype, 'composedPath').value;
    const isFileInput = function (node) {
      try { return node instanceof HTMLInputElement && apply(typeOf, node, []) === 'file'; } catch (e) { return false; }
    };
    wrap(input, 'showPicker', function (showPicker) {
      return function showPicker_() { if (isFileInput(this)) note('file', ''); return apply(showPicker, this, arguments); };
    });
    window.addEventListener('click', function (event) {
      const nodes = apply(path, event, []);
      if (nodes.length > 0 && isFileInput(nodes[0])) note('file', '');
    }, true);
  }
}))JS";

void freeBinding(gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  g_weak_ref_clear(&binding->frame);
  delete binding;
}

// Results of calls made for their effect only.
void discard(JSCValue* value) {
  if (value != nullptr) g_object_unref(value);
}

void rejectWith(JSCValue* reject, const char* message) {
  discard(jsc_value_function_call(reject, G_TYPE_STRING, message, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(reject));
}

void finishPending(PendingReply* pending, WebKitUserMessage* reply) {
  GVariant* params = reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
  if (reply == nullptr || std::strcmp(webkit_user_message_get_name(reply), wire::replyName) != 0 || params == nullptr ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::replyFormat))) {
    rejectWith(pending->reject, wire::refusedError);
    return;
  }
  gboolean isResult = FALSE;
  const char* text = nullptr;
  g_variant_get(params, "(b&s)", &isResult, &text);
  if (!isResult) {
    rejectWith(pending->reject, text);
    return;
  }
  JSCContext* context = jsc_value_get_context(pending->resolve);
  g_autoptr(JSCValue) value = jsc_value_new_from_json(context, text);
  if (value == nullptr || jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);
    rejectWith(pending->reject, wire::refusedError);
    return;
  }
  discard(jsc_value_function_call(pending->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE));
  jsc_context_clear_exception(context);
}

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  finishPending(pending, reply);
  g_object_unref(pending->resolve);
  g_object_unref(pending->reject);
  delete pending;
}

// The frame's origin as the engine has it, through the isolated world's own
// window object (the page's `window.origin` may have been redefined).
std::string frameOrigin(WebKitFrame* frame) {
  g_autoptr(JSCContext) isolated = webkit_frame_get_js_context_for_script_world(frame, state.isolatedWorld);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(isolated);
  g_autoptr(JSCValue) origin = jsc_value_object_get_property(global, "origin");
  std::string text = "null";
  if (origin != nullptr && jsc_value_is_string(origin)) {
    g_autofree char* chars = jsc_value_to_string(origin);
    text = chars;
  }
  jsc_context_clear_exception(isolated);
  return text;
}

// The frame the function was made for, when it still shows the document the
// function belongs to. A function kept from an earlier document (say by a
// window that held it across a navigation) must not speak for the new one.
WebKitFrame* currentFrame(Binding* binding) {
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&binding->frame));
  if (frame == nullptr) return nullptr;
  g_autoptr(JSCContext) now = webkit_frame_get_js_context(frame);
  if (now != jsc_context_get_current()) {
    g_object_unref(frame);
    return nullptr;
  }
  return frame;
}

JSCValue* argument(GPtrArray* args, guint index) {
  return index < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, index)) : nullptr;
}

void onPost(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  JSCValue* body = argument(args, 0);
  JSCValue* resolve = binding->replies ? argument(args, 1) : nullptr;
  JSCValue* reject = binding->replies ? argument(args, 2) : nullptr;
  if (binding->replies && (resolve == nullptr || reject == nullptr)) return;
  WebKitFrame* frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (frame == nullptr || page == nullptr) {
    if (frame != nullptr) g_object_unref(frame);
    if (reject != nullptr) rejectWith(reject, wire::refusedError);
    return;
  }
  bool isText = body != nullptr && jsc_value_is_string(body);
  std::string text;
  if (isText) {
    g_autofree char* chars = jsc_value_to_string(body);
    text = chars != nullptr ? chars : "";
    if (text.size() > wire::bodyMaxBytes) {
      isText = false;
      text.clear();
    }
  }
  std::string origin = frameOrigin(frame);
  gboolean isMain = webkit_frame_is_main_frame(frame);
  g_object_unref(frame);
  WebKitUserMessage* message = webkit_user_message_new(
      wire::postName, g_variant_new(wire::postFormat, binding->channel.c_str(), isText, text.c_str(), isMain,
                                    origin.c_str(), binding->replies));
  if (!binding->replies) {
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
    return;
  }
  auto* pending = new PendingReply{g_object_ref(resolve), g_object_ref(reject)};
  webkit_web_page_send_message_to_view(page, message, nullptr, onReply, pending);
}

void onOpen(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  JSCValue* url = argument(args, 0);
  WebKitFrame* frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (frame == nullptr || page == nullptr || url == nullptr || !jsc_value_is_string(url)) {
    if (frame != nullptr) g_object_unref(frame);
    return;
  }
  g_autofree char* chars = jsc_value_to_string(url);
  std::string origin = frameOrigin(frame);
  gboolean isMain = webkit_frame_is_main_frame(frame);
  g_object_unref(frame);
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
  for (const char* known : {wire::noteAlert, wire::noteConfirm, wire::notePrompt, wire::noteFileChooser,
                            wire::noteMediaCapture}) {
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
  WebKitFrame* frame = currentFrame(binding);
  WebKitWebPage* page = webkit_web_process_extension_get_page(state.extension, binding->pageId);
  if (frame == nullptr || page == nullptr) {
    if (frame != nullptr) g_object_unref(frame);
    return;
  }
  g_autofree char* textChars = jsc_value_to_string(text);
  std::string message = textChars != nullptr ? textChars : "";
  const bool hasText = message.size() <= wire::bodyMaxBytes;
  if (!hasText) message.clear();
  const std::string origin = frameOrigin(frame);
  const gboolean isMain = webkit_frame_is_main_frame(frame);
  g_object_unref(frame);
  const std::string top = frameOrigin(mainFrameOf(page));
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(wire::noteName, g_variant_new(wire::noteFormat, kindChars, isMain, origin.c_str(),
                                                            top.c_str(), hasText, message.c_str())),
      nullptr, nullptr, nullptr);
}

JSCValue* nativeFunction(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame, BindingKind kind,
                         const Channel* channel = nullptr) {
  auto* binding = new Binding{{}, webkit_web_page_get_id(page), kind, channel ? channel->name : std::string(),
                              channel ? channel->replies : false};
  g_weak_ref_init(&binding->frame, frame);
  GCallback callback = kind == BindingKind::post       ? G_CALLBACK(onPost)
                       : kind == BindingKind::openNote ? G_CALLBACK(onOpen)
                                                       : G_CALLBACK(onNote);
  return jsc_value_new_function_variadic(context, nullptr, callback, binding, freeBinding, G_TYPE_NONE);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) natives = jsc_value_new_object(context, nullptr, nullptr);
  g_autoptr(JSCValue) replying = jsc_value_new_object(context, nullptr, nullptr);
  for (const Channel& channel : state.channels) {
    g_autoptr(JSCValue) function = nativeFunction(context, page, frame, BindingKind::post, &channel);
    jsc_value_object_set_property(natives, channel.name.c_str(), function);
    g_autoptr(JSCValue) flag = jsc_value_new_boolean(context, channel.replies);
    jsc_value_object_set_property(replying, channel.name.c_str(), flag);
  }
  g_autoptr(JSCValue) noteOpen = nativeFunction(context, page, frame, BindingKind::openNote);
  g_autoptr(JSCValue) note = nativeFunction(context, page, frame, BindingKind::callNote);
  g_autoptr(JSCValue) installer = jsc_context_evaluate(context, installerSource, -1);
  if (installer != nullptr && jsc_value_is_function(installer)) {
    discard(jsc_value_function_call(installer, JSC_TYPE_VALUE, natives, JSC_TYPE_VALUE, replying, JSC_TYPE_VALUE,
                                    noteOpen, JSC_TYPE_VALUE, note, G_TYPE_NONE));
  }
  if (JSCException* exception = jsc_context_get_exception(context)) {
    g_printerr("[qlm] bridge not installed in a frame (%s)\n", jsc_exception_get_message(exception));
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
