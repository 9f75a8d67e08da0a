#include "portal/platform/linux/gtk/gtk_web_engine.hpp"

#include "portal/platform/linux/gtk/engine_facts.hpp"
#include "portal/platform/linux/gtk/startup_watch.hpp"
#include "portal/platform/linux/startup_times.hpp"
#include "portal/platform/linux/tls_trust.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <utility>

namespace qlm::gtk {

GtkWebEngine::GtkWebEngine(WebEngineOptions options, ErrorLog& log) : options_(std::move(options)), log_(log) {}

// Sessions and downloads are reference counted and may live on after the engine, so every handler
// holding its address, or that of a wrapper, is taken off before the wrappers are dropped.
GtkWebEngine::~GtkWebEngine() {
  for (auto& [download, wrapper] : downloads_) g_signal_handlers_disconnect_by_data(download, wrapper.get());
  downloads_.clear();
  for (const auto& configuration : configurations_) {
    if (configuration->session) g_signal_handlers_disconnect_by_data(configuration->session.get(), this);
  }
}

std::shared_ptr<WebViewConfiguration> GtkWebEngine::makeConfiguration(const WebViewSettings& settings) {
  auto configuration = std::make_shared<GtkWebViewConfiguration>();
  configuration->settings = settings;
  configuration->channels = std::make_shared<GtkContentController>();
  if (settings.persistentDataStore) {
    configuration->session = persistentSession();
  } else {
    // Nothing of a run's browsing (cookies, storage, caches) outlives it.
    configuration->session =
        linux_backend::GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  }
  if (options_.trustedCertificate) {
    for (const auto& host : options_.trustedCertificate->hosts()) {
      linux_backend::trustCertificateForHost(configuration->session.get(), options_.trustedCertificate->certificatePath,
                                             host);
    }
  }
  // Each configuration has a session of its own, so this connects once per session and a download
  // is reported once.
  g_signal_connect(configuration->session.get(), "download-started", G_CALLBACK(&GtkWebEngine::downloadStarted), this);
  // The first lookup starts the network process; the web context, made
  // next, takes a while, and the web process waits for the network process.
  if (configurations_.empty() && options_.siteHost && !options_.siteHost->empty()) {
    webkit_network_session_prefetch_dns(configuration->session.get(), options_.siteHost->c_str());
  }
  configuration->context = linux_backend::GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  // Added only now, so that the check for an empty list above holds for the first configuration
  // alone. The list also keeps the sessions reachable for the destructor.
  configurations_.push_back(configuration);
  return configuration;
}

// Under the app's own data and cache folders (named by its id), so that a
// sign-in kept here survives a restart and the uninstaller finds it.
linux_backend::GObjectPtr<WebKitNetworkSession> GtkWebEngine::persistentSession() const {
  // The configured id comes first, then the program name, then the fixed name. The choice decides
  // the folders, so a changed id starts with empty storage.
  const std::string id = options_.applicationId.empty()
                             ? std::string(g_get_prgname() != nullptr ? g_get_prgname() : "quellmoor")
                             : options_.applicationId;
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), id.c_str(), "web-data", nullptr);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), id.c_str(), "web-cache", nullptr);
  // The folder is made here, readable by the user alone, because the cookie database is placed
  // inside it.
  g_mkdir_with_parents(data, 0700);
  auto session = linux_backend::GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data, cache));
  g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
  // Giving the session a data folder is not enough for cookies: WebKit keeps them in memory until
  // a storage file is named.
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

namespace {
linux_backend::GObjectPtr<WebKitSettings> makeSettings(const WebViewSettings& settings,
                                                       const WebEngineOptions& options) {
  const bool hardwareAcceleration = options.hardwareAcceleration;
  auto owned = linux_backend::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* made = owned.get();
  webkit_settings_set_hardware_acceleration_policy(made, hardwareAcceleration
                                                             ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(made, settings.javaScriptEnabled);
  webkit_settings_set_javascript_can_open_windows_automatically(made, settings.javaScriptCanOpenWindowsAutomatically);
  webkit_settings_set_allow_file_access_from_file_urls(made, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(made, FALSE);
  webkit_settings_set_enable_developer_extras(made, FALSE);
  webkit_settings_set_enable_media_stream(made, TRUE);
  webkit_settings_set_enable_webrtc(made, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(made, settings.mediaPlaybackRequiresUserAction);
  // Going back loads the page again: a copy kept suspended in the page cache
  // would come back with its scripts stopped (after a refused document) or
  // resume them for a moment before anything could reload it.
  webkit_settings_set_enable_page_cache(made, FALSE);
  if (options.mockCaptureDevices) webkit_settings_set_enable_mock_capture_devices(made, TRUE);
  return owned;
}
}  // namespace

// A configuration serves one view. One that was already used, or that is of another class, gives
// null, and callers have to expect that.
std::shared_ptr<WebView> GtkWebEngine::makeWebView(WebViewConfiguration& configuration) {
  auto* ours = dynamic_cast<GtkWebViewConfiguration*>(&configuration);
  if (ours == nullptr || ours->used) return nullptr;
  std::shared_ptr<GtkWebViewConfiguration> shared = ours->shared_from_this();
  auto settings = makeSettings(ours->settings, options_);
  WebKitWebView* view = nullptr;
  if (ours->opener != nullptr) {
    // A page opened by another shares its opener's process, session and
    // channels: the engine links the two through this.
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", ours->opener, "settings", settings.get(), nullptr));
  } else {
    // The context is prepared before a view exists in it. A page with an opener skips this step,
    // since it runs in its opener's context.
    linux_backend::installBridgeExtension(ours->context.get(), options_.extensionDirectory, ours->channels->channels());
    watchWebProcessStart(ours->context.get());
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ours->context.get(), "network-session",
                                        ours->session.get(), "settings", settings.get(), nullptr));
    // Before the first load starts the web process. Removing a variable
    // frees nothing, so the engine's threads reading the environment stay safe.
    for (const auto& name : std::exchange(options_.firstViewOnlyVariables, {})) g_unsetenv(name.c_str());
  }
  ours->used = true;
  linux_backend::startupTime("web-view-made");
  auto made = std::make_shared<GtkWebView>(*this, shared, view);
  // Attached only after `make_shared` has returned, when the view already has a shared owner.
  made->attach();
  // The entry is weak and does not keep the view alive; `find` gives null once the view is gone,
  // and `forget` removes the entry.
  views_[view] = made;
  return made;
}

void GtkWebEngine::forget(WebKitWebView* view) { views_.erase(view); }

std::shared_ptr<GtkWebView> GtkWebEngine::find(WebKitWebView* view) const {
  auto found = views_.find(view);
  return found == views_.end() ? nullptr : found->second.lock();
}

void GtkWebEngine::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  static_cast<GtkWebEngine*>(data)->started(download);
}

// Decides what becomes of a new download: cancelled when no view or delegate is there to take it,
// handed over at once when the view expected it, and otherwise put to the delegate as a navigation
// question.
void GtkWebEngine::started(WebKitDownload* download) {
  auto view = find(webkit_download_get_web_view(download));
  if (!view) {
    webkit_download_cancel(download);
    return;
  }
  auto wrapper = std::make_shared<GtkDownload>(*this, download, view);
  wrapper->attach();
  // This is the owning reference. It holds the wrapper through the whole transfer, until
  // `downloadEnded` erases it.
  downloads_[download] = wrapper;
  auto delegate = view->navigationDelegate().lock();
  if (!delegate) {
    wrapper->cancel();
    return;
  }
  if (view->takeExpectedDownload()) {
    delegate->navigationDidBecomeDownload(view, wrapper);
    return;
  }
  // A link's download attribute starts a download without any policy
  // question: the navigation rules decide it now, as a download request of
  // the main frame that nobody is known to have clicked.
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  NavigationAction action;
  if (uri != nullptr) action.url = Url::parse(uri);
  action.targetFrame = FrameInfo{true, SecurityOrigin{}};
  action.sourceFrame = unknownRequestingFrame();
  action.shouldPerformDownload = true;
  // The answer may come much later, so the callback holds weak references and does not prolong the
  // life of the page, the download or the delegate.
  std::weak_ptr<GtkDownload> weakDownload = wrapper;
  std::weak_ptr<GtkWebView> weakView = view;
  std::weak_ptr<NavigationDelegate> weakDelegate = delegate;
  // Copied because the address belongs to the download's request, which may be gone when the
  // answer comes.
  std::string address = uri != nullptr ? uri : "";
  delegate->decidePolicyForAction(
      view, action, makePolicyDecision([weakDownload, weakView, weakDelegate, address](NavigationPolicy policy) {
        auto live = weakDownload.lock();
        auto page = weakView.lock();
        auto target = weakDelegate.lock();
        if (!live) return;
        // Three outcomes: with `download` and both page and delegate alive, the transfer goes on;
        // with `allow` it is cancelled and the address is loaded as a page instead; in every other
        // case it is only cancelled.
        if (policy == NavigationPolicy::download && page && target) {
          target->navigationDidBecomeDownload(page, live);
          return;
        }
        live->cancel();
        if (policy == NavigationPolicy::allow && page) webkit_web_view_load_uri(page->view(), address.c_str());
      }));
}

void GtkWebEngine::downloadEnded(WebKitDownload* download) { downloads_.erase(download); }

GtkDownload::GtkDownload(GtkWebEngine& engine, WebKitDownload* download, std::weak_ptr<GtkWebView> from)
    : engine_(engine), download_(linux_backend::GObjectPtr<WebKitDownload>::ref(download)), from_(std::move(from)) {}

GtkDownload::~GtkDownload() { g_signal_handlers_disconnect_by_data(download_.get(), this); }

// Kept out of the constructor because the handlers call `shared_from_this`, which needs a shared
// owner to exist already.
void GtkDownload::attach() {
  // A name already taken is never written over: the app clears it first.
  webkit_download_set_allow_overwrite(download_.get(), FALSE);
  g_signal_connect(download_.get(), "decide-destination", G_CALLBACK(&GtkDownload::decideDestination), this);
  g_signal_connect(download_.get(), "failed", G_CALLBACK(&GtkDownload::failed), this);
  g_signal_connect(download_.get(), "finished", G_CALLBACK(&GtkDownload::finished), this);
}

void GtkDownload::cancel() { webkit_download_cancel(download_.get()); }

gboolean GtkDownload::decideDestination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto* self = static_cast<GtkDownload*>(data);
  // Holds the wrapper for the length of the handler, even if the delegate's reply makes the engine
  // let go of it.
  auto keep = self->shared_from_this();
  auto delegate = self->delegate_.lock();
  if (!delegate) {
    self->cancel();
    return TRUE;
  }
  std::weak_ptr<GtkDownload> weak = keep;
  delegate->decideDestination(keep, suggested != nullptr ? suggested : "",
                              Once<std::optional<Url>>(
                                  [weak](std::optional<Url> destination) {
                                    auto live = weak.lock();
                                    if (!live) return;
                                    std::optional<std::string> path;
                                    // Only a file address yields a path. No destination, or a web
                                    // address, leaves `path` empty and cancels the download.
                                    if (destination && destination->isFileUrl()) path = destination->standardizedPath();
                                    if (!path) {
                                      live->cancel();
                                      return;
                                    }
                                    webkit_download_set_destination(live->download_.get(), path->c_str());
                                  },
                                  std::nullopt));
  // True tells WebKit that the destination is being handled, so it waits for the path instead of
  // choosing a place itself; the delegate may answer after this returns.
  return TRUE;
}

void GtkDownload::failed(WebKitDownload*, GError* error, gpointer data) {
  auto* self = static_cast<GtkDownload*>(data);
  auto keep = self->shared_from_this();
  // Set before the delegate is told, so that the "finished" signal that follows does not report
  // success as well.
  self->failed_ = true;
  // Without an error object the failure is built from an empty domain and code 0.
  const LoadError failure = loadErrorFromEngine(error != nullptr ? g_quark_to_string(error->domain) : "",
                                                error != nullptr ? error->code : 0, false);
  if (auto delegate = self->delegate_.lock()) delegate->downloadDidFail(keep, failure);
}

void GtkDownload::finished(WebKitDownload*, gpointer data) {
  auto* self = static_cast<GtkDownload*>(data);
  auto keep = self->shared_from_this();
  // The engine ends a failed download with "finished" too.
  if (!self->failed_) {
    if (auto delegate = self->delegate_.lock()) delegate->downloadDidFinish(keep);
  }
  // Comes last because it drops the engine's reference. When that was the only other one, `keep`
  // is what holds the wrapper until the handler returns.
  self->engine_.downloadEnded(self->download_.get());
}

}  // namespace qlm::gtk
