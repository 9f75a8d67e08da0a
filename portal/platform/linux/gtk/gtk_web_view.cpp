#include "portal/platform/linux/gtk/gtk_web_view.hpp"

#include "portal/platform/linux/gtk/engine_facts.hpp"
#include "portal/platform/linux/gtk/gtk_web_engine.hpp"
#include "portal/platform/linux/gtk/gtk_window.hpp"
#include "portal/platform/linux/gtk/reply_json.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace qlm::gtk {

namespace {
constexpr std::size_t rememberedNavigationsMax = 64;
constexpr std::size_t openerNotesMax = 8;

// The engine's spelling and ours may differ (a trailing slash, letter case):
// both sides go through the one URL type before they are compared.
std::string normalized(std::string_view uri) {
  auto url = Url::parse(uri);
  return url ? url->absoluteString() : std::string(uri);
}

void remember(std::multiset<std::string>& set, const std::string& uri) {
  if (set.size() >= rememberedNavigationsMax) set.clear();
  set.insert(uri);
}

bool take(std::multiset<std::string>& set, const std::string& uri) {
  auto found = set.find(uri);
  if (found == set.end()) return false;
  set.erase(found);
  return true;
}

CaptureState captureFrom(WebKitMediaCaptureState state) {
  switch (state) {
    case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE:
      return CaptureState::active;
    case WEBKIT_MEDIA_CAPTURE_STATE_MUTED:
      return CaptureState::muted;
    default:
      return CaptureState::none;
  }
}

WebKitMediaCaptureState captureTo(CaptureState state) {
  switch (state) {
    case CaptureState::active:
      return WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE;
    case CaptureState::muted:
      return WEBKIT_MEDIA_CAPTURE_STATE_MUTED;
    default:
      return WEBKIT_MEDIA_CAPTURE_STATE_NONE;
  }
}

SecurityOrigin originOf(const std::optional<linux_backend::SecurityOrigin>& origin) {
  if (!origin) return {};
  return SecurityOrigin{origin->protocol, origin->host, origin->port};
}

// Milliseconds of the monotonic clock: notes and requests are paired on it.
std::int64_t nowMs() { return g_get_monotonic_time() / 1000; }

std::optional<Url> parsedUri(const char* uri) {
  if (uri == nullptr || uri[0] == '\0') return std::nullopt;
  return Url::parse(uri);
}
}  // namespace

// Channels ------------------------------------------------------------------

void GtkContentController::addScriptMessageHandler(const std::string& name,
                                                   std::weak_ptr<ScriptMessageHandler> handler) {
  if (!oneWay_.count(name) && !withReply_.count(name)) order_.push_back(name);
  oneWay_[name] = std::move(handler);
}

void GtkContentController::addScriptMessageHandlerWithReply(const std::string& name,
                                                            std::weak_ptr<ScriptMessageReplyHandler> handler) {
  if (!oneWay_.count(name) && !withReply_.count(name)) order_.push_back(name);
  withReply_[name] = std::move(handler);
}

std::vector<linux_backend::BridgeChannel> GtkContentController::channels() const {
  std::vector<linux_backend::BridgeChannel> all;
  for (const auto& name : order_) all.push_back({name, withReply_.count(name) > 0});
  return all;
}

void GtkContentController::deliver(const ScriptMessage& message, linux_backend::BridgeReply reply) const {
  if (auto found = withReply_.find(message.name); found != withReply_.end()) {
    if (auto handler = found->second.lock()) {
      handler->didReceiveScriptMessage(message, makeScriptReply([bridge = std::move(reply)](ScriptReplyValue value) mutable {
                                         if (const auto* result = std::get_if<PlistDictionary>(&value)) {
                                           bridge.result(replyJson(*result));
                                         } else {
                                           bridge.error(std::get<ScriptError>(value).message);
                                         }
                                       }));
    }
    return;  // a reply dropped unanswered says "refused"
  }
  if (auto found = oneWay_.find(message.name); found != oneWay_.end()) {
    if (auto handler = found->second.lock()) handler->didReceiveScriptMessage(message);
  }
}

// The view --------------------------------------------------------------------

GtkWebView::GtkWebView(GtkWebEngine& engine, std::shared_ptr<GtkWebViewConfiguration> configuration,
                       WebKitWebView* view)
    : engine_(engine), configuration_(std::move(configuration)), view_(WEBKIT_WEB_VIEW(g_object_ref_sink(view))) {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
  defaultAgent_ = agent != nullptr ? agent : "";
}

GtkWebView::~GtkWebView() {
  cancelLoadTimer();
  if (fadeSource_ != 0) g_source_remove(fadeSource_);
  receiver_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  engine_.forget(view_);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_))) {
    // Only a window's own page is its overlay's child; a view laid over it is the overlay's to remove.
    if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == GTK_WIDGET(view_)) {
      gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    }
  }
  g_object_unref(view_);
}

void GtkWebView::attach() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebView::decidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkWebView::create), this);
  g_signal_connect(view_, "close", G_CALLBACK(&GtkWebView::closed), this);
  if (configuration_->opener != nullptr) {
    awaitingShow_ = true;
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(&GtkWebView::readyToShow), this);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebView::loadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkWebView::loadFailed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&GtkWebView::scriptDialog), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&GtkWebView::runFileChooser), this);
  g_signal_connect(view_, "print", G_CALLBACK(&GtkWebView::print), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkWebView::permissionRequest), this);
  g_signal_connect(view_, "notify::camera-capture-state", G_CALLBACK(&GtkWebView::captureStateChanged), this);
  g_signal_connect(view_, "notify::microphone-capture-state", G_CALLBACK(&GtkWebView::captureStateChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebView::webProcessTerminated), this);
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  receiver_ = std::make_unique<linux_backend::BridgeReceiver>(
      view_,
      [weak](linux_backend::BridgeMessage message, linux_backend::BridgeReply reply) {
        if (auto self = weak.lock()) self->received(std::move(message), std::move(reply));
      },
      [weak](linux_backend::OpenNote note) {
        auto self = weak.lock();
        if (!self) return;
        if (self->openerNotes_.size() >= openerNotesMax) self->openerNotes_.pop_front();
        self->openerNotes_.push_back({note.isMainFrame, originOf(note.origin), note.url, nowMs()});
      },
      [weak](linux_backend::FrameNote note) {
        if (auto self = weak.lock()) self->frameNotes_.add(std::move(note), nowMs());
      });
}

GtkWidget* GtkWebView::widget() const { return GTK_WIDGET(view_); }

void GtkWebView::received(linux_backend::BridgeMessage message, linux_backend::BridgeReply reply) {
  ScriptMessage script{message.channel, std::move(message.body), weak_from_this(), message.isMainFrame,
                       originOf(message.origin)};
  configuration_->channels->deliver(script, std::move(reply));
}

void GtkWebView::setAllowsBackForwardGestures(bool allowed) {
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), allowed);
}

bool GtkWebView::setCustomUserAgent(const std::string& agent) {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_user_agent(settings, agent.c_str());
  // A value the engine's header check refuses is dropped with only a warning.
  const char* now = webkit_settings_get_user_agent(settings);
  if (now == nullptr || agent != now) return false;
  customAgent_ = agent;
  return true;
}

double GtkWebView::pageZoom() const { return webkit_web_view_get_zoom_level(view_); }
void GtkWebView::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

std::optional<Url> GtkWebView::url() const { return parsedUri(webkit_web_view_get_uri(view_)); }

std::optional<std::string> GtkWebView::title() const {
  const char* text = webkit_web_view_get_title(view_);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

void GtkWebView::load(const Url& address, double timeoutSeconds) {
  const std::string uri = address.absoluteString();
  if (appLoads_.size() >= rememberedNavigationsMax) appLoads_.clear();
  appLoads_.insert(normalized(uri));
  cancelLoadTimer();
  timedOut_ = false;
  if (std::isfinite(timeoutSeconds) && timeoutSeconds > 0) {
    const double ms = std::min(timeoutSeconds * 1000.0, static_cast<double>(G_MAXINT));
    loadTimer_ = g_timeout_add(static_cast<guint>(ms), [](gpointer data) -> gboolean {
      auto* self = static_cast<GtkWebView*>(data);
      self->loadTimer_ = 0;
      self->timedOut_ = true;
      webkit_web_view_stop_loading(self->view_);
      return G_SOURCE_REMOVE;
    }, this);
  }
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkWebView::loadFile(const Url& fileUrl, const Url&) {
  // The engine has no per-load read limit; file pages get no file access
  // beyond their own document (the settings keep file-URL access off).
  const std::string uri = fileUrl.absoluteString();
  appLoads_.insert(normalized(uri));
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkWebView::cancelLoadTimer() {
  if (loadTimer_ != 0) g_source_remove(loadTimer_);
  loadTimer_ = 0;
}

void GtkWebView::reload() { webkit_web_view_reload(view_); }
void GtkWebView::goBack() { webkit_web_view_go_back(view_); }
void GtkWebView::goForward() { webkit_web_view_go_forward(view_); }
void GtkWebView::stopLoading() { webkit_web_view_stop_loading(view_); }

void GtkWebView::setAlpha(double alpha) {
  if (fadeSource_ != 0) g_source_remove(fadeSource_);
  fadeSource_ = 0;
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  gtk_widget_set_opacity(GTK_WIDGET(view_), alpha_);
}

namespace {
struct Fade {
  GtkWebView* view;
  double from;
  double to;
  gint64 start;
  gint64 length;
};
}  // namespace

void GtkWebView::animateAlpha(double alpha, double seconds) {
  const double from = gtk_widget_get_opacity(GTK_WIDGET(view_));
  setAlpha(alpha);
  if (!(seconds > 0)) return;
  gtk_widget_set_opacity(GTK_WIDGET(view_), from);
  auto* fade = new Fade{this, from, alpha_, g_get_monotonic_time(), static_cast<gint64>(seconds * 1e6)};
  fadeSource_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 16,
      [](gpointer data) -> gboolean {
        auto* step = static_cast<Fade*>(data);
        const double done =
            std::min(1.0, static_cast<double>(g_get_monotonic_time() - step->start) / static_cast<double>(step->length));
        gtk_widget_set_opacity(GTK_WIDGET(step->view->view_), step->from + (step->to - step->from) * done);
        if (done < 1.0) return G_SOURCE_CONTINUE;
        step->view->fadeSource_ = 0;
        return G_SOURCE_REMOVE;
      },
      fade, [](gpointer data) { delete static_cast<Fade*>(data); });
}

bool GtkWebView::isHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(view_)); }
void GtkWebView::setHidden(bool hidden) { gtk_widget_set_visible(GTK_WIDGET(view_), !hidden); }

CaptureState GtkWebView::cameraCaptureState() const {
  return captureFrom(webkit_web_view_get_camera_capture_state(view_));
}
CaptureState GtkWebView::microphoneCaptureState() const {
  return captureFrom(webkit_web_view_get_microphone_capture_state(view_));
}
void GtkWebView::setCameraCaptureState(CaptureState state) {
  webkit_web_view_set_camera_capture_state(view_, captureTo(state));
}
void GtkWebView::setMicrophoneCaptureState(CaptureState state) {
  webkit_web_view_set_microphone_capture_state(view_, captureTo(state));
}

void GtkWebView::callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : arguments) {
    // GVariant strings must be UTF-8; anything else would not arrive intact.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
        !g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
      g_variant_builder_clear(&builder);
      engine_.log("[qlm] page script not run (argument not UTF-8)");
      return;
    }
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  webkit_web_view_call_async_javascript_function(
      view_, functionBody.c_str(), static_cast<gssize>(functionBody.size()), g_variant_builder_end(&builder), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);  // a failing page script is ignored
      },
      nullptr);
}

void GtkWebView::runPrintOperation(Window& window) {
  auto* target = dynamic_cast<GtkPortalWindow*>(&window);
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  webkit_print_operation_run_dialog(operation, target != nullptr ? target->gtkWindow() : nullptr);
  g_object_unref(operation);
}

bool GtkWebView::takeExpectedDownload() {
  if (expectedDownloads_ <= 0) return false;
  --expectedDownloads_;
  return true;
}

bool GtkWebView::showsDocument() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || uri[0] == '\0') return false;
  return std::string_view(uri) != "about:blank";
}

// Navigation ------------------------------------------------------------------

int GtkWebView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      self->decideAction(decision, false);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      self->decideAction(decision, true);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      self->decideResponse(decision);
      return TRUE;
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

void GtkWebView::answer(WebKitPolicyDecision* decision, NavigationPolicy policy) {
  switch (policy) {
    case NavigationPolicy::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationPolicy::download:
      ++expectedDownloads_;
      webkit_policy_decision_download(decision);
      break;
    case NavigationPolicy::cancel:
      webkit_policy_decision_ignore(decision);
      break;
  }
}

namespace {
// Holds the engine's decision until the core answers, maybe later.
struct HeldDecision {
  explicit HeldDecision(WebKitPolicyDecision* value) : decision(WEBKIT_POLICY_DECISION(g_object_ref(value))) {}
  ~HeldDecision() { g_object_unref(decision); }
  HeldDecision(const HeldDecision&) = delete;
  HeldDecision& operator=(const HeldDecision&) = delete;
  WebKitPolicyDecision* decision;
};
}  // namespace

void GtkWebView::decideAction(WebKitPolicyDecision* decision, bool newWindow) {
  auto delegate = navigation_.lock();
  if (!delegate) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* rawUri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = normalized(rawUri != nullptr ? rawUri : "");
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;

  NavigationAction facts;
  facts.url = parsedUri(rawUri);
  facts.navigationType = clicked ? NavigationType::linkActivated : NavigationType::other;
  facts.sourceFrame = unknownRequestingFrame();
  bool asSubframe = false;
  if (!newWindow) {
    UnknownFrameFacts known;
    known.clicked = clicked;
    known.userGesture = webkit_navigation_action_is_user_gesture(action);
    known.appLoad = appLoads_.erase(uri) > 0;
    known.showsDocument = showsDocument();
    asSubframe = unknownFrameRoute(known) == UnknownFrameRoute::asSubframe;
    facts.targetFrame = FrameInfo{!asSubframe, SecurityOrigin{}};
  }
  auto held = std::make_shared<HeldDecision>(decision);
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  delegate->decidePolicyForAction(shared_from_this(), facts,
                                  makePolicyDecision([weak, held, uri, asSubframe, newWindow](NavigationPolicy policy) {
                                    auto self = weak.lock();
                                    if (!self) {
                                      webkit_policy_decision_ignore(held->decision);
                                      return;
                                    }
                                    if (policy == NavigationPolicy::allow && !newWindow) {
                                      remember(asSubframe ? self->decidedAsSubframe_ : self->decidedAsMain_, uri);
                                    }
                                    self->answer(held->decision, policy);
                                  }));
}

void GtkWebView::decideResponse(WebKitPolicyDecision* decision) {
  auto delegate = navigation_.lock();
  if (!delegate) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
  NavigationResponse facts;
  facts.url = parsedUri(webkit_uri_response_get_uri(response));
  facts.isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
  facts.canShowMimeType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);

  auto held = std::make_shared<HeldDecision>(decision);
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  auto decideTheResponse = [weak, held, facts](const std::shared_ptr<NavigationDelegate>& target) {
    auto self = weak.lock();
    if (!self) {
      webkit_policy_decision_ignore(held->decision);
      return;
    }
    target->decidePolicyForResponse(self, facts, makePolicyDecision([weak, held](NavigationPolicy policy) {
                                      if (auto view = weak.lock()) {
                                        view->answer(held->decision, policy);
                                      } else {
                                        webkit_policy_decision_ignore(held->decision);
                                      }
                                    }));
  };
  if (!facts.isForMainFrame) {
    decideTheResponse(delegate);
    return;
  }
  const char* rawRequest = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(responseDecision));
  const std::string requested = normalized(rawRequest != nullptr ? rawRequest : "");
  if (take(decidedAsMain_, requested)) {
    decideTheResponse(delegate);
    return;
  }
  // The main frame's document, let through as if for a frame: the main
  // frame's rules decide now, before anything of it is shown.
  take(decidedAsSubframe_, requested);
  NavigationAction again;
  again.url = parsedUri(rawRequest);
  again.targetFrame = FrameInfo{true, SecurityOrigin{}};
  again.sourceFrame = unknownRequestingFrame();
  delegate->decidePolicyForAction(
      shared_from_this(), again,
      makePolicyDecision([weak, held, delegate, decideTheResponse](NavigationPolicy policy) {
        auto self = weak.lock();
        if (!self || policy == NavigationPolicy::cancel) {
          webkit_policy_decision_ignore(held->decision);
          return;
        }
        if (policy == NavigationPolicy::download) {
          self->answer(held->decision, policy);
          return;
        }
        decideTheResponse(delegate);
      }));
}

// New windows -----------------------------------------------------------------

GtkWidget* GtkWebView::create(WebKitWebView*, void* action, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  return self->createChild(action);
}

SecurityOrigin GtkWebView::openerOrigin(const std::optional<Url>& requested, bool& mainFrame) {
  mainFrame = false;
  const auto current = url();
  // The engine asks right after the call; an older note is of a call that opened nothing.
  const std::int64_t now = nowMs();
  std::erase_if(openerNotes_, [now](const OpenerNote& note) {
    return now < note.atMs || now - note.atMs > linux_backend::frameNoteLifetimeMs;
  });
  for (auto it = openerNotes_.begin(); it != openerNotes_.end(); ++it) {
    bool matches = false;
    if (it->url.empty()) {
      matches = !requested || requested->absoluteString() == "about:blank";
    } else if (auto absolute = Url::parse(it->url); absolute && absolute->scheme() && requested) {
      matches = absolute->absoluteString() == requested->absoluteString();
    } else if (it->isMainFrame && current && requested) {
      // A relative address resolves against the calling document, which is
      // known only for the main frame.
      auto resolved = Url::resolve(it->url, *current);
      matches = resolved && resolved->absoluteString() == requested->absoluteString();
    }
    if (!matches) continue;
    SecurityOrigin origin = it->origin;
    mainFrame = it->isMainFrame;
    openerNotes_.erase(openerNotes_.begin(), std::next(it));
    return origin;
  }
  return {};
}

GtkWidget* GtkWebView::createChild(void* rawAction) {
  auto ui = ui_.lock();
  if (!ui) return nullptr;
  auto* action = static_cast<WebKitNavigationAction*>(rawAction);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationAction facts;
  facts.url = parsedUri(uri);
  facts.navigationType = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                             ? NavigationType::linkActivated
                             : NavigationType::other;
  bool mainFrame = false;
  facts.sourceFrame.securityOrigin = openerOrigin(facts.url, mainFrame);
  facts.sourceFrame.isMainFrame = mainFrame;

  auto related = std::make_shared<GtkWebViewConfiguration>(*configuration_);
  related->opener = view_;
  related->used = false;
  // The engine fills in the window's features only after this call returns;
  // they reach the delegate at the new view's ready-to-show.
  auto child = ui->createWebView(shared_from_this(), related, facts, WindowFeatures{});
  auto made = std::dynamic_pointer_cast<GtkWebView>(child);
  if (!made || made->configuration_ != related) return nullptr;
  made->opener_ = weak_from_this();
  return made->widget();
}

// The frame the engine worked out for the window: the page's width and height
// where it asked (kept within the screen), else the size the window already
// has. Zero is "not asked".
WindowFeatures GtkWebView::windowFeatures() const {
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view_), &geometry);
  WindowFeatures features;
  if (geometry.width > 0) features.width = geometry.width;
  if (geometry.height > 0) features.height = geometry.height;
  return features;
}

void GtkWebView::readyToShow(WebKitWebView*, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (!self->awaitingShow_) return;
  self->awaitingShow_ = false;
  if (auto opener = self->opener_.lock()) {
    if (auto ui = opener->ui_.lock()) ui->webViewDidReceiveWindowFeatures(opener, keep, self->windowFeatures());
  }
  auto show = std::move(self->show_);
  self->show_ = nullptr;
  if (show) show();
}

bool GtkWebView::holdShowUntilReady(std::function<void()> show) {
  if (!awaitingShow_) return false;
  show_ = std::move(show);
  return true;
}

void GtkWebView::closed(WebKitWebView*, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto ui = self->ui_.lock()) ui->webViewDidClose(keep);
}

// Load progress -----------------------------------------------------------------

void GtkWebView::loadChanged(WebKitWebView*, int event, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto delegate = self->navigation_.lock();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->failed_ = false;
      if (delegate) delegate->didStartProvisionalNavigation(keep);
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->cancelLoadTimer();
      break;
    case WEBKIT_LOAD_FINISHED:
      self->cancelLoadTimer();
      // The engine reports the end of a failed load too; the failure said it.
      if (!self->failed_ && delegate) delegate->didFinishNavigation(keep);
      self->failed_ = false;
      break;
    default:
      break;
  }
}

int GtkWebView::loadFailed(WebKitWebView*, int event, const char*, void* rawError, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto* error = static_cast<GError*>(rawError);
  self->failed_ = true;
  self->cancelLoadTimer();
  const LoadError failure =
      loadErrorFromEngine(error != nullptr ? g_quark_to_string(error->domain) : "", error != nullptr ? error->code : 0,
                          self->timedOut_);
  self->timedOut_ = false;
  if (auto delegate = self->navigation_.lock()) {
    if (event == WEBKIT_LOAD_COMMITTED) {
      delegate->didFailNavigation(keep, failure);
    } else {
      delegate->didFailProvisionalNavigation(keep, failure);
    }
  }
  return TRUE;  // the app shows its own offline page, never the engine's
}

// Page dialogs, files, printing, permissions --------------------------------------

namespace {
struct HeldDialog {
  explicit HeldDialog(WebKitScriptDialog* value) : dialog(webkit_script_dialog_ref(value)) {}
  ~HeldDialog() {
    if (!inSignal) webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
  HeldDialog(const HeldDialog&) = delete;
  HeldDialog& operator=(const HeldDialog&) = delete;
  WebKitScriptDialog* dialog;
  bool inSignal = true;  // answered within the signal: the engine closes it
};
}  // namespace

int GtkWebView::scriptDialog(WebKitWebView*, void* rawDialog, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto* dialog = static_cast<WebKitScriptDialog*>(rawDialog);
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
  auto held = std::make_shared<HeldDialog>(dialog);
  using Kind = linux_backend::FrameNoteKind;
  const Kind kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? Kind::alert
                    : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? Kind::confirm
                                                           : Kind::prompt;
  const FrameInfo frame = self->requestingFrame(kind, message);
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      ui->runAlertPanel(keep, message, frame, Once<>([held] {}));
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      ui->runConfirmPanel(keep, message, frame, Once<bool>([held](bool confirmed) {
                            webkit_script_dialog_confirm_set_confirmed(held->dialog, confirmed);
                          }, false));
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
      std::optional<std::string> defaultText;
      if (initial != nullptr) defaultText = initial;
      ui->runTextInputPanel(keep, message, defaultText, frame,
                            Once<std::optional<std::string>>(
                                [held](std::optional<std::string> text) {
                                  // No text is the page's null: the engine's prompt gives null for a NULL text.
                                  webkit_script_dialog_prompt_set_text(held->dialog, text ? text->c_str() : nullptr);
                                },
                                std::nullopt));
      break;
    }
    default:
      break;
  }
  if (held.use_count() > 1) held->inSignal = false;  // still waiting: closed when answered
  return TRUE;
}

int GtkWebView::runFileChooser(WebKitWebView*, void* rawRequest, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(rawRequest));
  auto release = [request](const FileChoice& files) {
    if (files && !files->empty()) {
      std::vector<std::string> paths;
      for (const Url& file : *files) {
        if (auto path = file.standardizedPath(); path && file.isFileUrl()) paths.push_back(*path);
      }
      std::vector<const char*> list;
      for (const auto& path : paths) list.push_back(path.c_str());
      list.push_back(nullptr);
      if (paths.empty()) {
        webkit_file_chooser_request_cancel(request);
      } else {
        webkit_file_chooser_request_select_files(request, list.data());
      }
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
  };
  auto ui = self->ui_.lock();
  if (!ui) {
    release(std::nullopt);
    return TRUE;
  }
  OpenPanelParameters parameters;
  parameters.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
  ui->runOpenPanel(keep, parameters, self->requestingFrame(linux_backend::FrameNoteKind::fileChooser, std::nullopt),
                   Once<FileChoice>(release, std::nullopt));
  return TRUE;
}

int GtkWebView::print(WebKitWebView*, void*, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto ui = self->ui_.lock()) ui->printRequested(keep);
  return TRUE;  // the app prints in its own time, or not at all
}

FrameInfo GtkWebView::requestingFrame(linux_backend::FrameNoteKind kind, const std::optional<std::string>& text,
                                      SecurityOrigin* topOrigin) {
  auto noted = frameNotes_.take(kind, text, nowMs());
  if (!noted) return unknownRequestingFrame();
  if (topOrigin != nullptr) *topOrigin = originOf(noted->topOrigin);
  return FrameInfo{noted->isMainFrame, originOf(noted->origin)};
}

int GtkWebView::permissionRequest(WebKitWebView*, void* request, void* data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    self->decideMediaCapture(request);
    return TRUE;
  }
  // Notifications, location, device lists...: the app asks for none of them.
  webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(request));
  return TRUE;
}

void GtkWebView::decideMediaCapture(void* rawRequest) {
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(rawRequest);
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  MediaCaptureRequest type = MediaCaptureRequest::other;
  if (!webkit_user_media_permission_is_for_display_device(media)) {
    if (audio && video) type = MediaCaptureRequest::cameraAndMicrophone;
    else if (video) type = MediaCaptureRequest::camera;
    else if (audio) type = MediaCaptureRequest::microphone;
  }
  SecurityOrigin topOrigin;
  const FrameInfo frame = requestingFrame(linux_backend::FrameNoteKind::mediaCapture, std::nullopt, &topOrigin);
  auto* request = WEBKIT_PERMISSION_REQUEST(g_object_ref(rawRequest));
  Once<MediaCaptureDecision> decide(
      [request](MediaCaptureDecision decision) {
        if (decision == MediaCaptureDecision::grant) {
          webkit_permission_request_allow(request);
        } else {
          webkit_permission_request_deny(request);
        }
        g_object_unref(request);
      },
      MediaCaptureDecision::deny);
  auto ui = ui_.lock();
  if (!ui) return decide(MediaCaptureDecision::deny);
  ui->requestMediaCapturePermission(shared_from_this(), topOrigin, frame, type, std::move(decide));
}

}  // namespace qlm::gtk
