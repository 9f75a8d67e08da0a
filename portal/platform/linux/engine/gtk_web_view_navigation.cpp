// The web view's navigation questions, new windows and load progress.
#include "portal/platform/linux/engine/engine_facts.hpp"
#include "portal/platform/linux/engine/gtk_web_engine.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/toolkit/gtk_window.hpp"
#include "portal/platform/linux/engine/gtk_web_view_support.hpp"
#include "portal/platform/linux/startup_times.hpp"

#include <gtk/gtk.h>

namespace qlm::gtk {

// Navigation ------------------------------------------------------------------

gboolean GtkWebView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: self->decideAction(decision, false); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: self->decideAction(decision, true); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: self->decideResponse(decision); return TRUE;
    default: webkit_policy_decision_ignore(decision); return TRUE;
  }
}

void GtkWebView::answer(WebKitPolicyDecision* decision, NavigationPolicy policy) {
  switch (policy) {
    case NavigationPolicy::allow: webkit_policy_decision_use(decision); break;
    case NavigationPolicy::download:
      ++expectedDownloads_;
      webkit_policy_decision_download(decision);
      break;
    case NavigationPolicy::cancel: webkit_policy_decision_ignore(decision); break;
  }
}

void GtkWebView::decideAction(WebKitPolicyDecision* decision, bool newWindow) {
  auto delegate = navigation_.lock();
  if (!delegate) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* rawUri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = rawUri != nullptr ? rawUri : "";
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;

  const bool gesture = webkit_navigation_action_is_user_gesture(action);

  NavigationAction facts;
  facts.url = parsedUri(rawUri);
  facts.navigationType = clicked ? NavigationType::linkActivated : NavigationType::other;
  facts.sourceFrame = unknownRequestingFrame();
  bool asSubframe = false;
  if (!newWindow) {
    if (auto link = clicked ? takeLinkNote(uri) : std::nullopt) {
      // The extension saw the click: the navigation is that frame's.
      asSubframe = !link->frame.isMainFrame;
      facts.targetFrame = FrameInfo{link->frame.isMainFrame, SecurityOrigin{}};
      facts.sourceFrame = FrameInfo{link->frame.isMainFrame, originOf(link->frame.origin)};
      facts.shouldPerformDownload = link->download;
    } else {
      UnknownFrameFacts known;
      known.clicked = clicked;
      known.userGesture = gesture;
      known.appLoad = appLoads_.take(uri);
      known.showsDocument = showsDocument();
      asSubframe = unknownFrameRoute(known) == UnknownFrameRoute::asSubframe;
      facts.targetFrame = FrameInfo{!asSubframe, SecurityOrigin{}};
    }
  }
  auto held = HeldDecision::ref(decision);  // until the core answers, maybe later
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  delegate->decidePolicyForAction(shared_from_this(), facts,
                                  makePolicyDecision([weak, held, uri, asSubframe, newWindow,
                                                      gesture = gesture || clicked](NavigationPolicy policy) {
                                    auto self = weak.lock();
                                    if (!self) {
                                      webkit_policy_decision_ignore(held.get());
                                      return;
                                    }
                                    if (policy == NavigationPolicy::allow && !newWindow) {
                                      self->decided_.remember(uri, asSubframe, gesture);
                                      if (!asSubframe) self->approved_.add(uri);
                                    }
                                    self->answer(held.get(), policy);
                                  }));
}

std::optional<GtkWebView::LinkNote> GtkWebView::takeLinkNote(const std::string& uri) {
  const std::string address = linux_backend::normalizedAddress(uri);
  for (auto kind : {linux_backend::FrameNoteKind::link, linux_backend::FrameNoteKind::linkDownload}) {
    if (auto noted = frameNotes_.take(kind, address, nowMs())) {
      return LinkNote{*noted, kind == linux_backend::FrameNoteKind::linkDownload};
    }
  }
  return std::nullopt;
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

  auto held = HeldDecision::ref(decision);  // until the core answers, maybe later
  std::weak_ptr<GtkWebView> weak = weak_from_this();
  auto decideTheResponse = [weak, held, facts](const std::shared_ptr<NavigationDelegate>& target) {
    auto self = weak.lock();
    if (!self) {
      webkit_policy_decision_ignore(held.get());
      return;
    }
    target->decidePolicyForResponse(self, facts, makePolicyDecision([weak, held, facts](NavigationPolicy policy) {
                                      auto view = weak.lock();
                                      if (!view) {
                                        webkit_policy_decision_ignore(held.get());
                                        return;
                                      }
                                      // What the main frame shows next passed the main frame's rules.
                                      if (policy == NavigationPolicy::allow && facts.isForMainFrame && facts.url) {
                                        view->approved_.add(facts.url->absoluteString());
                                      }
                                      view->answer(held.get(), policy);
                                    }));
  };
  if (!facts.isForMainFrame) {
    decideTheResponse(delegate);
    return;
  }
  const char* rawRequest = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(responseDecision));
  const std::string requested = rawRequest != nullptr ? rawRequest : "";
  if (decided_.takeAsMain(requested)) {
    decideTheResponse(delegate);
    return;
  }
  // The main frame's document, let through as if for a frame: the main
  // frame's rules decide now, before anything of it is shown.
  const bool gesture = decided_.takeAsSubframe(requested).value_or(false);
  NavigationAction again;
  again.url = parsedUri(rawRequest);
  again.targetFrame = FrameInfo{true, SecurityOrigin{}};
  again.sourceFrame = unknownRequestingFrame();
  again.redecidedWithoutGesture = !gesture;
  delegate->decidePolicyForAction(
      shared_from_this(), again, makePolicyDecision([weak, held, delegate, decideTheResponse](NavigationPolicy policy) {
        auto self = weak.lock();
        if (!self || policy == NavigationPolicy::cancel) {
          webkit_policy_decision_ignore(held.get());
          return;
        }
        if (policy == NavigationPolicy::download) {
          self->answer(held.get(), policy);
          return;
        }
        decideTheResponse(delegate);
      }));
}

// New windows -----------------------------------------------------------------

GtkWidget* GtkWebView::create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  return self->createChild(action);
}

GtkWidget* GtkWebView::createChild(WebKitNavigationAction* action) {
  auto ui = ui_.lock();
  if (!ui) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationAction facts;
  facts.url = parsedUri(uri);
  facts.navigationType = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                             ? NavigationType::linkActivated
                             : NavigationType::other;
  facts.sourceFrame = FrameInfo{false, SecurityOrigin{}};
  if (auto opener = openerNotes_.take(facts.url, url(), nowMs())) {
    facts.sourceFrame = FrameInfo{opener->isMainFrame, originOf(opener->origin)};
  }

  auto related = std::make_shared<GtkWebViewConfiguration>(*configuration_);
  related->opener = view();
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
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view()), &geometry);
  // A height not asked for is the whole window's, title bar and menu bar
  // with it: the page's share is what the window was made with.
  GtkRoot* root = gtk_widget_get_root(widget());
  if (root != nullptr && GTK_IS_WINDOW(root)) {
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(GTK_WINDOW(root), &width, &height);
    if (geometry.height == height) geometry.height -= decorationHeight(GTK_WINDOW(root));
  }
  WindowFeatures features;
  if (geometry.width > 0) features.width = geometry.width;
  if (geometry.height > 0) features.height = geometry.height;
  return features;
}

void GtkWebView::readyToShow(WebKitWebView*, gpointer data) {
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

void GtkWebView::closed(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto ui = self->ui_.lock()) ui->webViewDidClose(keep);
}

// Loads --------------

void GtkWebView::load(const Url& address, double timeoutSeconds) {
  const std::string uri = address.absoluteString();
  appLoads_.add(uri);
  cancelLoadTimer();
  timedOut_ = false;
  loadStarted_ = false;
  if (std::isfinite(timeoutSeconds) && timeoutSeconds > 0) {
    const double ms = std::min(timeoutSeconds * 1000.0, static_cast<double>(G_MAXINT));
    loadTimer_ = g_timeout_add(
        static_cast<guint>(ms),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkWebView*>(data);
          self->loadTimer_ = 0;
          self->timedOut_ = true;
          // Stopping before the engine has started the load stops nothing; the
          // start then ends it.
          if (self->loadStarted_) webkit_web_view_stop_loading(self->view());
          return G_SOURCE_REMOVE;
        },
        this);
  }
  linux_backend::startupTime("load-requested");
  webkit_web_view_load_uri(view(), uri.c_str());
}

void GtkWebView::loadFile(const Url& fileUrl, const Url&) {
  // The engine has no per-load read limit; file pages get no file access
  // beyond their own document (the settings keep file-URL access off).
  const std::string uri = fileUrl.absoluteString();
  appLoads_.add(uri);
  webkit_web_view_load_uri(view(), uri.c_str());
}

void GtkWebView::cancelLoadTimer() {
  if (loadTimer_ != 0) g_source_remove(loadTimer_);
  loadTimer_ = 0;
}

void GtkWebView::reload() { webkit_web_view_reload(view()); }
void GtkWebView::goBack() { webkit_web_view_go_back(view()); }
void GtkWebView::goForward() { webkit_web_view_go_forward(view()); }
void GtkWebView::stopLoading() { webkit_web_view_stop_loading(view()); }

// Load progress -----------------------------------------------------------------

void GtkWebView::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  auto delegate = self->navigation_.lock();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      linux_backend::startupTime("load-started");
      self->failed_ = false;
      self->refused_ = false;
      self->loadStarted_ = true;
      if (delegate) delegate->didStartProvisionalNavigation(keep);
      if (self->timedOut_) webkit_web_view_stop_loading(self->view());
      break;
    case WEBKIT_LOAD_COMMITTED:
      linux_backend::startupTime("load-committed");
      self->cancelLoadTimer();
      self->recheckCommit();
      break;
    case WEBKIT_LOAD_FINISHED:
      linux_backend::startupTime("load-finished");
      self->cancelLoadTimer();
      // The engine reports the end of a failed load too; the failure said it.
      // A refused document is not the app's to report: the page goes back.
      if (!self->failed_ && !self->refused_ && delegate) delegate->didFinishNavigation(keep);
      self->failed_ = false;
      self->refused_ = false;
      break;
    default: break;
  }
}

void GtkWebView::uriChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto delegate = self->navigation_.lock()) delegate->webViewUrlDidChange(keep);
}

void GtkWebView::titleChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (auto delegate = self->navigation_.lock()) delegate->webViewTitleDidChange(keep);
}

gboolean GtkWebView::loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  auto keep = self->shared_from_this();
  if (event != WEBKIT_LOAD_COMMITTED && !self->approvedFailure(uri)) {
    // Not the main frame's to show: the page it would have replaced stays.
    self->failed_ = true;
    self->cancelLoadTimer();
    self->timedOut_ = false;
    return TRUE;
  }
  self->failed_ = true;
  self->cancelLoadTimer();
  const LoadError failure = loadErrorFromEngine(error != nullptr ? g_quark_to_string(error->domain) : "",
                                                error != nullptr ? error->code : 0, self->timedOut_);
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

// Re-checks ---------------------------------------------------------------------
// A navigation let through by the frame rules may be the main frame's. With a
// response the main frame's rules decide at the response; about: documents
// have none and failed connections never get one, so they are decided at
// their commit and their failure.

std::optional<NavigationPolicy> GtkWebView::decideAgainAsMain(const std::string& uri) {
  auto delegate = navigation_.lock();
  if (!delegate) return NavigationPolicy::cancel;
  NavigationAction again;
  again.url = parsedUri(uri.c_str());
  again.targetFrame = FrameInfo{true, SecurityOrigin{}};
  again.sourceFrame = unknownRequestingFrame();
  again.redecidedWithoutGesture = !decided_.takeAsSubframe(uri).value_or(false);
  std::optional<NavigationPolicy> answer;
  delegate->decidePolicyForAction(shared_from_this(), again,
                                  makePolicyDecision([&answer](NavigationPolicy policy) { answer = policy; }));
  return answer;  // none: answered later, too late for a document already there
}

void GtkWebView::recheckCommit() {
  const char* raw = webkit_web_view_get_uri(view());
  const std::string uri = raw != nullptr ? raw : "";
  if (approved_.take(uri)) {
    shown_ = uri;
    return;
  }
  if (decideAgainAsMain(uri) == NavigationPolicy::allow) {
    shown_ = uri;
    return;
  }
  // Refused after the fact: back to the page it replaced.
  refused_ = true;
  webkit_web_view_stop_loading(view());
  if (shown_.empty()) return;
  WebKitBackForwardListItem* back =
      webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view()));
  const char* backUri = back != nullptr ? webkit_back_forward_list_item_get_uri(back) : nullptr;
  approved_.add(shown_);
  if (backUri != nullptr && linux_backend::normalizedAddress(backUri) == linux_backend::normalizedAddress(shown_)) {
    // Back in the history, so Back does not lead to the refused document.
    // The engine keeps no page cache (makeSettings): the page loads afresh
    // and its scripts run.
    webkit_web_view_go_back(view());
  } else {
    appLoads_.add(shown_);
    webkit_web_view_load_uri(view(), shown_.c_str());
  }
  engine_.log("[qlm] main window kept its page");
}

bool GtkWebView::approvedFailure(const char* rawUri) {
  const std::string uri = rawUri != nullptr ? rawUri : "";
  if (approved_.take(uri)) return true;
  return decideAgainAsMain(uri) == NavigationPolicy::allow;
}

}  // namespace qlm::gtk
