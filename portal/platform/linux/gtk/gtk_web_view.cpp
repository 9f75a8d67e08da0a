#include "portal/platform/linux/gtk/gtk_web_view.hpp"

#include "portal/platform/linux/gtk/gtk_web_engine.hpp"
#include "portal/platform/linux/gtk/gtk_web_view_support.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace qlm::gtk {

namespace {
CaptureState captureFrom(WebKitMediaCaptureState state) {
  switch (state) {
    case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE: return CaptureState::active;
    case WEBKIT_MEDIA_CAPTURE_STATE_MUTED: return CaptureState::muted;
    default: return CaptureState::none;
  }
}

WebKitMediaCaptureState captureTo(CaptureState state) {
  switch (state) {
    case CaptureState::active: return WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
    case CaptureState::muted: return WEBKIT_MEDIA_CAPTURE_STATE_MUTED;
    default: return WEBKIT_MEDIA_CAPTURE_STATE_NONE;
  }
}
}  // namespace

// The default agent is read here, before setCustomUserAgent can replace it in the same settings
// object. The engine's string may be null, which std::string cannot be built from.
GtkWebView::GtkWebView(GtkWebEngine& engine, std::shared_ptr<GtkWebViewConfiguration> configuration,
                       WebKitWebView* view)
    : engine_(engine),
      configuration_(std::move(configuration)),
      view_(linux_backend::GObjectPtr<WebKitWebView>::refSink(view)) {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_.get()));
  defaultAgent_ = agent != nullptr ? agent : "";
}

// The load timer, the fade source and the signal handlers can all reach this object, so they are
// stopped before any member goes away. The widget itself stays valid throughout, because view_ is
// released only after this body has run.
GtkWebView::~GtkWebView() {
  cancelLoadTimer();
  if (fadeSource_ != 0) g_source_remove(fadeSource_);
  receiver_.reset();
  g_signal_handlers_disconnect_by_data(view(), this);
  engine_.forget(view());
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view()))) {
    // Only a window's own page is its overlay's child; a view laid over it is the overlay's to remove.
    if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == GTK_WIDGET(view())) {
      gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    }
  }
}

void GtkWebView::attach() {
  g_signal_connect(view(), "decide-policy", G_CALLBACK(&GtkWebView::decidePolicy), this);
  g_signal_connect(view(), "create", G_CALLBACK(&GtkWebView::create), this);
  g_signal_connect(view(), "close", G_CALLBACK(&GtkWebView::closed), this);
  if (configuration_->opener != nullptr) {
    awaitingShow_ = true;
    g_signal_connect(view(), "ready-to-show", G_CALLBACK(&GtkWebView::readyToShow), this);
  }
  g_signal_connect(view(), "load-changed", G_CALLBACK(&GtkWebView::loadChanged), this);
  g_signal_connect(view(), "load-failed", G_CALLBACK(&GtkWebView::loadFailed), this);
  g_signal_connect(view(), "notify::uri", G_CALLBACK(&GtkWebView::uriChanged), this);
  g_signal_connect(view(), "notify::title", G_CALLBACK(&GtkWebView::titleChanged), this);
  g_signal_connect(view(), "script-dialog", G_CALLBACK(&GtkWebView::scriptDialog), this);
  g_signal_connect(view(), "run-file-chooser", G_CALLBACK(&GtkWebView::runFileChooser), this);
  g_signal_connect(view(), "print", G_CALLBACK(&GtkWebView::print), this);
  g_signal_connect(view(), "permission-request", G_CALLBACK(&GtkWebView::permissionRequest), this);
  g_signal_connect(view(), "authenticate", G_CALLBACK(&GtkWebView::authenticate), this);
  g_signal_connect(view(), "notify::camera-capture-state", G_CALLBACK(&GtkWebView::captureStateChanged), this);
  g_signal_connect(view(), "notify::microphone-capture-state", G_CALLBACK(&GtkWebView::captureStateChanged), this);
  g_signal_connect(view(), "web-process-terminated", G_CALLBACK(&GtkWebView::webProcessTerminated), this);
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  receiver_ = std::make_unique<linux_backend::BridgeReceiver>(
      view(),
      [weak](linux_backend::BridgeMessage message, linux_backend::BridgeReply reply) {
        if (auto self = weak.lock()) self->received(std::move(message), std::move(reply));
      },
      [weak](linux_backend::OpenNote note) {
        if (auto self = weak.lock()) self->openerNotes_.add(std::move(note), nowMs());
      },
      [weak](linux_backend::FrameNote note) {
        auto self = weak.lock();
        if (!self) return;
        const bool link =
            note.kind == linux_backend::FrameNoteKind::link || note.kind == linux_backend::FrameNoteKind::linkDownload;
        if (link && note.text) note.text = linux_backend::normalizedAddress(*note.text);
        self->frameNotes_.add(std::move(note), nowMs());
      });
}

GtkWidget* GtkWebView::widget() const { return GTK_WIDGET(view()); }

void GtkWebView::received(linux_backend::BridgeMessage message, linux_backend::BridgeReply reply) {
  ScriptMessage script{message.channel, std::move(message.body), weak_from_this(), message.isMainFrame,
                       originOf(message.origin)};
  configuration_->channels->deliver(script, std::move(reply));
}

void GtkWebView::setAllowsBackForwardGestures(bool allowed) {
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view()), allowed);
}

bool GtkWebView::setCustomUserAgent(const std::string& agent) {
  WebKitSettings* settings = webkit_web_view_get_settings(view());
  webkit_settings_set_user_agent(settings, agent.c_str());
  // A value the engine's header check refuses is dropped with only a warning.
  const char* now = webkit_settings_get_user_agent(settings);
  // Reading the value back is how a refusal is noticed. customAgent_ then keeps the last accepted
  // agent.
  if (now == nullptr || agent != now) return false;
  customAgent_ = agent;
  return true;
}

double GtkWebView::pageZoom() const { return webkit_web_view_get_zoom_level(view()); }
void GtkWebView::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view(), zoom); }

std::optional<Url> GtkWebView::url() const { return parsedUri(webkit_web_view_get_uri(view())); }

std::optional<std::string> GtkWebView::title() const {
  const char* text = webkit_web_view_get_title(view());
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

void GtkWebView::setAlpha(double alpha) {
  // A fade still running would overwrite the new opacity at its next tick.
  if (fadeSource_ != 0) g_source_remove(fadeSource_);
  fadeSource_ = 0;
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  gtk_widget_set_opacity(GTK_WIDGET(view()), alpha_);
}

namespace {
// start and length are in microseconds, the unit of g_get_monotonic_time().
struct Fade {
  GtkWebView* view;
  double from;
  double to;
  gint64 start;
  gint64 length;
};
}  // namespace

// alpha() reports the target from the start of the fade, while the widget's opacity moves towards
// it. From 0 to 1 over 0.2 seconds, length is 200000; a tick 50000 microseconds in gives done =
// 0.25 and opacity 0.25. Progress follows the clock, so late ticks do not lengthen the fade.
void GtkWebView::animateAlpha(double alpha, double seconds) {
  // Read before setAlpha, which jumps to the target. A call made during a fade thus continues from
  // the opacity now on screen.
  const double from = gtk_widget_get_opacity(GTK_WIDGET(view()));
  setAlpha(alpha);
  // Written this way round, the test also catches NaN. With no usable duration, the target set
  // above simply stays.
  if (!(seconds > 0)) return;
  gtk_widget_set_opacity(GTK_WIDGET(view()), from);
  auto* fade = new Fade{this, from, alpha_, g_get_monotonic_time(), static_cast<gint64>(seconds * 1e6)};
  fadeSource_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 16,
      [](gpointer data) -> gboolean {
        auto* step = static_cast<Fade*>(data);
        const double done = std::min(
            1.0, static_cast<double>(g_get_monotonic_time() - step->start) / static_cast<double>(step->length));
        gtk_widget_set_opacity(GTK_WIDGET(step->view->view()), step->from + (step->to - step->from) * done);
        if (done < 1.0) return G_SOURCE_CONTINUE;
        // Returning G_SOURCE_REMOVE ends the source, so its id must be forgotten first; otherwise
        // setAlpha or the destructor would try to remove a source that no longer exists.
        step->view->fadeSource_ = 0;
        return G_SOURCE_REMOVE;
      },
      fade, [](gpointer data) { delete static_cast<Fade*>(data); });
}

// This is the widget's own flag: a view inside a hidden parent still counts as not hidden.
bool GtkWebView::isHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(view())); }
void GtkWebView::setHidden(bool hidden) { gtk_widget_set_visible(GTK_WIDGET(view()), !hidden); }

CaptureState GtkWebView::cameraCaptureState() const {
  return captureFrom(webkit_web_view_get_camera_capture_state(view()));
}
CaptureState GtkWebView::microphoneCaptureState() const {
  return captureFrom(webkit_web_view_get_microphone_capture_state(view()));
}
void GtkWebView::setCameraCaptureState(CaptureState state) {
  webkit_web_view_set_camera_capture_state(view(), captureTo(state));
}
void GtkWebView::setMicrophoneCaptureState(CaptureState state) {
  webkit_web_view_set_microphone_capture_state(view(), captureTo(state));
}

// Arguments reach the function body as named string parameters, not as pasted script text, so
// their values need no quoting. One unusable argument stops the whole call.
void GtkWebView::callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : arguments) {
    // GVariant strings must be UTF-8; anything else would not arrive intact.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
        !g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
      // Frees the entries added so far, as g_variant_builder_end is not reached on this path.
      g_variant_builder_clear(&builder);
      engine_.log("[qlm] page script not run (argument not UTF-8)");
      return;
    }
    // c_str() cannot cut a value short here: given an explicit length, g_utf8_validate also
    // rejects embedded NUL bytes.
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  webkit_web_view_call_async_javascript_function(
      view(), functionBody.c_str(), static_cast<gssize>(functionBody.size()), g_variant_builder_end(&builder), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;  // a failing page script is ignored
        linux_backend::GObjectPtr<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
      },
      nullptr);
}

// Each true answer uses up one expected download: with a count of 1, the first call gives true and
// the next false.
bool GtkWebView::takeExpectedDownload() {
  if (expectedDownloads_ <= 0) return false;
  --expectedDownloads_;
  return true;
}

bool GtkWebView::showsDocument() const {
  const char* uri = webkit_web_view_get_uri(view());
  if (uri == nullptr || uri[0] == '\0') return false;
  // Only the exact address is excluded; "about:blank#top" would count as a document.
  return std::string_view(uri) != "about:blank";
}

}  // namespace qlm::gtk
