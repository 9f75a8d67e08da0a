#pragma once
// WebKitGTK 6.0 behind the web contracts: the configuration with its
// channels, and one web view with its navigation, UI and download callbacks.
// The view's parts: gtk_web_view.cpp (the view itself),
// gtk_web_view_navigation.cpp (navigation, new windows, loads),
// gtk_web_view_dialogs.cpp (dialogs, file chooser, print, permissions).
#include "portal/platform/download.hpp"
#include "portal/platform/linux/bridge_receiver.hpp"
#include "portal/platform/linux/frame_notes.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/gtk/gtk_content_controller.hpp"
#include "portal/platform/linux/navigation_memory.hpp"
#include "portal/platform/linux/opener_notes.hpp"
#include "portal/platform/navigation_delegate.hpp"
#include "portal/platform/ui_delegate.hpp"
#include "portal/platform/web_engine.hpp"
#include "portal/platform/web_view.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qlm::gtk {

class GtkWebEngine;

class GtkWebViewConfiguration : public WebViewConfiguration,
                                public std::enable_shared_from_this<GtkWebViewConfiguration> {
 public:
  ContentController& contentController() override { return *channels; }
  bool isPersistent() const override { return settings.persistentDataStore; }

  WebViewSettings settings;
  std::shared_ptr<GtkContentController> channels;
  linux_backend::GObjectPtr<WebKitWebContext> context;      // shared by the main view and its children
  linux_backend::GObjectPtr<WebKitNetworkSession> session;  // idem
  // Set for the configuration of a new-window request: the page that opens it.
  WebKitWebView* opener = nullptr;
  bool used = false;
};

class GtkWebView : public WebView, public std::enable_shared_from_this<GtkWebView> {
 public:
  GtkWebView(GtkWebEngine& engine, std::shared_ptr<GtkWebViewConfiguration> configuration, WebKitWebView* view);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;
  // Connects the engine's signals; right after the view is owned by a shared_ptr.
  void attach();

  void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override { navigation_ = delegate; }
  void setUiDelegate(std::weak_ptr<UiDelegate> delegate) override { ui_ = delegate; }
  void setAllowsBackForwardGestures(bool allowed) override;
  std::string defaultUserAgent() const override { return defaultAgent_; }
  std::string customUserAgent() const override { return customAgent_; }
  bool setCustomUserAgent(const std::string& agent) override;
  double pageZoom() const override;
  void setPageZoom(double zoom) override;
  std::optional<Url> url() const override;
  std::optional<std::string> title() const override;
  void load(const Url& url, double timeoutSeconds) override;
  void loadFile(const Url& fileUrl, const Url& readAccess) override;
  void reload() override;
  void goBack() override;
  void goForward() override;
  void stopLoading() override;
  double alpha() const override { return alpha_; }
  void setAlpha(double alpha) override;
  void animateAlpha(double alpha, double seconds) override;
  bool isHidden() const override;
  void setHidden(bool hidden) override;
  CaptureState cameraCaptureState() const override;
  CaptureState microphoneCaptureState() const override;
  void setCameraCaptureState(CaptureState state) override;
  void setMicrophoneCaptureState(CaptureState state) override;
  void callAsyncJavaScript(const std::string& functionBody, const ScriptArguments& arguments) override;
  void runPrintOperation(Window& window) override;
  bool hasPersistentDataStore() const override { return configuration_->isPersistent(); }

  WebKitWebView* view() const { return view_.get(); }
  GtkWidget* widget() const;
  std::weak_ptr<NavigationDelegate> navigationDelegate() const { return navigation_; }
  // The engine started a download for this view; true when it was one of
  // this view's own policy answers.
  bool takeExpectedDownload();
  // A view made for a new-window request is shown only once the engine has
  // its window features (ready-to-show); until then this keeps `show` for
  // that moment and answers true. False: show now.
  bool holdShowUntilReady(std::function<void()> show);

 private:
  // The engine's signals, with the signatures the engine documents.
  static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data);
  static GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
  static void closed(WebKitWebView* view, gpointer data);
  static void readyToShow(WebKitWebView* view, gpointer data);
  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean loadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data);
  static void uriChanged(WebKitWebView* view, GParamSpec* property, gpointer data);
  static void titleChanged(WebKitWebView* view, GParamSpec* property, gpointer data);
  static gboolean scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);
  static gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data);
  static gboolean print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data);
  static gboolean permissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
  static gboolean authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data);
  // gtk_web_view_capture.cpp
  static void captureStateChanged(WebKitWebView* view, GParamSpec* property, gpointer data);
  static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);

  using HeldDecision = linux_backend::GObjectPtr<WebKitPolicyDecision>;
  struct LinkNote {
    linux_backend::NotedFrame frame;
    bool download = false;
  };
  // The frame whose link the user (or a script) clicked, when the extension saw it.
  std::optional<LinkNote> takeLinkNote(const std::string& uri);
  // The main frame's rules on `uri`, asked again (see the re-checks).
  std::optional<NavigationPolicy> decideAgainAsMain(const std::string& uri);
  void recheckCommit();
  // Whether a failed load was the main frame's to report.
  bool approvedFailure(const char* uri);
  void decideAction(WebKitPolicyDecision* decision, bool newWindow);
  void decideResponse(WebKitPolicyDecision* decision);
  void answer(WebKitPolicyDecision* decision, NavigationPolicy policy);
  GtkWidget* createChild(WebKitNavigationAction* action);
  WindowFeatures windowFeatures() const;
  // The frame the extension saw making this request, else an iframe of no
  // origin; `note`, when given, gets the note that proved it, if any.
  FrameInfo requestingFrame(linux_backend::FrameNoteKind kind, const std::optional<std::string>& text,
                            SecurityOrigin* topOrigin = nullptr,
                            std::optional<linux_backend::NotedFrame>* note = nullptr);
  void decideMediaCapture(WebKitUserMediaPermissionRequest* request);
  void received(linux_backend::BridgeMessage message, linux_backend::BridgeReply reply);
  void cancelLoadTimer();
  bool showsDocument() const;

  GtkWebEngine& engine_;
  std::shared_ptr<GtkWebViewConfiguration> configuration_;
  linux_backend::GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<linux_backend::BridgeReceiver> receiver_;
  std::weak_ptr<NavigationDelegate> navigation_;
  std::weak_ptr<UiDelegate> ui_;
  std::string defaultAgent_;
  std::string customAgent_;
  double alpha_ = 1.0;
  unsigned fadeSource_ = 0;
  unsigned loadTimer_ = 0;
  bool timedOut_ = false;
  bool loadStarted_ = true;  // false from load() until the engine starts it
  bool failed_ = false;
  linux_backend::AppLoads appLoads_;
  linux_backend::DecidedNavigations decided_;
  linux_backend::OpenerNotes openerNotes_;
  // Addresses the main frame's rules allowed, until the main frame commits or fails them.
  linux_backend::AppLoads approved_;
  std::string shown_;     // the main frame's last document that passed its rules
  bool refused_ = false;  // the current load was refused at its commit
  linux_backend::FrameNotes frameNotes_;
  int expectedDownloads_ = 0;
  // Set for a view made for a new-window request until its ready-to-show.
  bool awaitingShow_ = false;
  std::weak_ptr<GtkWebView> opener_;
  std::function<void()> show_;
};

}  // namespace qlm::gtk
