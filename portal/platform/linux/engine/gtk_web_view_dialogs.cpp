// The web view's questions to the user: page dialogs, the file chooser,
// printing and permissions.
#include "portal/platform/linux/engine/engine_facts.hpp"
#include "portal/platform/linux/engine/gtk_web_engine.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/engine/gtk_web_view_support.hpp"
#include "portal/platform/linux/toolkit/gtk_window.hpp"

#include <gtk/gtk.h>

namespace qlm::gtk {

// Page dialogs, files, printing, permissions --------------------------------------

namespace {
struct ScriptDialogRefs {
  static void ref(WebKitScriptDialog* dialog) { webkit_script_dialog_ref(dialog); }
  static void unref(WebKitScriptDialog* dialog) { webkit_script_dialog_unref(dialog); }
};
using ScriptDialogPtr = linux_backend::GRefPtr<WebKitScriptDialog, ScriptDialogRefs>;

// A dialog the app answers, maybe after the signal returned: then it is ours
// to close once answered (within the signal, the engine closes it).
struct PendingDialog {
  explicit PendingDialog(WebKitScriptDialog* value) : dialog(ScriptDialogPtr::ref(value)) {}
  ~PendingDialog() {
    if (!inSignal) webkit_script_dialog_close(dialog.get());
  }
  PendingDialog(const PendingDialog&) = delete;
  PendingDialog& operator=(const PendingDialog&) = delete;
  ScriptDialogPtr dialog;
  bool inSignal = true;
};
}  // namespace

gboolean GtkWebView::scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  auto ui = self->ui_.lock();
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // leaving is never held up
    return TRUE;
  }
  if (!ui) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
  }
  const std::string message = webkit_script_dialog_get_message(dialog);
  auto held = std::make_shared<PendingDialog>(dialog);
  using Kind = linux_backend::FrameNoteKind;
  const Kind kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? Kind::alert
                    : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? Kind::confirm
                                                           : Kind::prompt;
  const FrameInfo frame = self->requestingFrame(kind, message);
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: ui->runAlertPanel(keep, message, frame, Once<>([held] {})); break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      ui->runConfirmPanel(
          keep, message, frame,
          Once<bool>(
              [held](bool confirmed) { webkit_script_dialog_confirm_set_confirmed(held->dialog.get(), confirmed); },
              false));
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
      std::optional<std::string> defaultText;
      if (initial != nullptr) defaultText = initial;
      ui->runTextInputPanel(keep, message, defaultText, frame,
                            Once<std::optional<std::string>>(
                                [held](std::optional<std::string> text) {
                                  // No text is the page's null: the engine's prompt gives null for a NULL text.
                                  webkit_script_dialog_prompt_set_text(held->dialog.get(),
                                                                       text ? text->c_str() : nullptr);
                                },
                                std::nullopt));
      break;
    }
    default: break;
  }
  if (held.use_count() > 1) held->inSignal = false;  // still waiting: closed when answered
  return TRUE;
}

gboolean GtkWebView::runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto release = [held = linux_backend::GObjectPtr<WebKitFileChooserRequest>::ref(request)](const FileChoice& files) {
    WebKitFileChooserRequest* chooser = held.get();
    if (files && !files->empty()) {
      std::vector<std::string> paths;
      for (const Url& file : *files) {
        if (auto path = file.standardizedPath(); path && file.isFileUrl()) paths.push_back(*path);
      }
      std::vector<const char*> list;
      for (const auto& path : paths) list.push_back(path.c_str());
      list.push_back(nullptr);
      if (paths.empty()) {
        webkit_file_chooser_request_cancel(chooser);
      } else {
        webkit_file_chooser_request_select_files(chooser, list.data());
      }
    } else {
      webkit_file_chooser_request_cancel(chooser);
    }
  };
  auto ui = self->ui_.lock();
  if (!ui) {
    release(std::nullopt);
    return TRUE;
  }
  OpenPanelParameters parameters;
  parameters.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
  // The request does not say whether the input takes folders; its note does.
  std::optional<linux_backend::NotedFrame> noted;
  const FrameInfo frame =
      self->requestingFrame(linux_backend::FrameNoteKind::fileChooser, std::nullopt, nullptr, &noted);
  parameters.allowsDirectories = noted && noted->folders;
  ui->runOpenPanel(keep, parameters, frame, Once<FileChoice>(release, std::nullopt));
  return TRUE;
}

// The engine's own print dialog runs a loop of its own that the window does
// not know of (the lock could not end it): ours is a sheet of the window.
void GtkWebView::runPrintOperation(Window& window) {
  if (auto* target = dynamic_cast<GtkPortalWindow*>(&window)) target->presentPrintSheet(view());
}

gboolean GtkWebView::print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto ui = self->ui_.lock()) ui->pagePrintRequested(keep);
  return TRUE;  // the app prints in its own time, or not at all
}

FrameInfo GtkWebView::requestingFrame(linux_backend::FrameNoteKind kind, const std::optional<std::string>& text,
                                      SecurityOrigin* topOrigin, std::optional<linux_backend::NotedFrame>* note) {
  auto noted = frameNotes_.take(kind, text, nowMs());
  if (note != nullptr) *note = noted;
  if (!noted) return unknownRequestingFrame();
  if (topOrigin != nullptr) *topOrigin = originOf(noted->topOrigin);
  return FrameInfo{noted->isMainFrame, originOf(noted->origin)};
}

gboolean GtkWebView::permissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    self->decideMediaCapture(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    return TRUE;
  }
  // Notifications, location, device lists...: the app asks for none of them.
  webkit_permission_request_deny(request);
  return TRUE;
}

void GtkWebView::decideMediaCapture(WebKitUserMediaPermissionRequest* media) {
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  MediaCaptureRequest type = MediaCaptureRequest::other;
  if (!webkit_user_media_permission_is_for_display_device(media)) {
    if (audio && video)
      type = MediaCaptureRequest::cameraAndMicrophone;
    else if (video)
      type = MediaCaptureRequest::camera;
    else if (audio)
      type = MediaCaptureRequest::microphone;
  }
  SecurityOrigin topOrigin;
  const FrameInfo frame = requestingFrame(linux_backend::FrameNoteKind::mediaCapture, std::nullopt, &topOrigin);
  Once<MediaCaptureDecision> decide(
      [held = linux_backend::GObjectPtr<WebKitPermissionRequest>::ref(WEBKIT_PERMISSION_REQUEST(media))](
          MediaCaptureDecision decision) {
        if (decision == MediaCaptureDecision::grant) {
          webkit_permission_request_allow(held.get());
        } else {
          webkit_permission_request_deny(held.get());
        }
      },
      MediaCaptureDecision::deny);
  auto ui = ui_.lock();
  if (!ui) return decide(MediaCaptureDecision::deny);
  ui->requestMediaCapturePermission(shared_from_this(), topOrigin, frame, type, std::move(decide));
}

// The app has no credential dialog: a page (any frame's server) asking for
// HTTP authentication gets none, so no text of a frame can pose as the
// app's and no typed password can reach a third party. The line names no
// host or realm: both are the server's to choose.
gboolean GtkWebView::authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  webkit_authentication_request_cancel(request);
  self->engine_.log("[qlm] HTTP authentication request cancelled");
  return TRUE;
}

}  // namespace qlm::gtk
