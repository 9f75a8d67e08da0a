#pragma once
// Makes the web views: one web context and one network session (ephemeral
// unless asked otherwise) for the main page and every page it opens, with the
// page bridge's extension loaded into its web processes. Downloads of the
// session come back here.
#include "portal/platform/application.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::gtk {

class GtkDownload;

// One self-signed certificate accepted for one host (the bundled demo portal).
struct TrustedCertificate {
  std::string certificatePath;
  std::string host;
  // Further hosts the same certificate is trusted for (the demo's video rooms).
  std::vector<std::string> moreHosts;
  std::vector<std::string> hosts() const {
    std::vector<std::string> all{host};
    all.insert(all.end(), moreHosts.begin(), moreHosts.end());
    return all;
  }
};

struct WebEngineOptions {
  // The folder holding the bridge's web-process extension (and nothing else).
  std::string extensionDirectory;
  std::optional<TrustedCertificate> trustedCertificate;
  // WebKit's accelerated compositing; off, pages render in software, which
  // under software GL starts faster and takes far less memory.
  bool hardwareAcceleration = false;
  // Names the app's data and cache folders that hold the persistent store.
  std::string applicationId;
  // The engine's stand-in camera and microphone instead of the real ones (tests only).
  bool mockCaptureDevices = false;
  // The site's host, looked up as soon as the first page's network session
  // exists: that starts the engine's network process while the page and its
  // window are still being made.
  std::optional<std::string> siteHost;
  // Environment variables the program set only for what the engine does in
  // this process when it makes its first view: removed as soon as that view
  // exists, before its web process starts and inherits them.
  std::vector<std::string> firstViewOnlyVariables;
};

class GtkWebEngine : public WebEngine {
 public:
  GtkWebEngine(WebEngineOptions options, ErrorLog& log);
  ~GtkWebEngine() override;
  GtkWebEngine(const GtkWebEngine&) = delete;
  GtkWebEngine& operator=(const GtkWebEngine&) = delete;

  std::shared_ptr<WebViewConfiguration> makeConfiguration(const WebViewSettings& settings) override;
  std::shared_ptr<WebView> makeWebView(WebViewConfiguration& configuration) override;

  void forget(WebKitWebView* view);
  std::shared_ptr<GtkWebView> find(WebKitWebView* view) const;
  void log(std::string_view line) { log_.writeLine(line); }
  void downloadEnded(WebKitDownload* download);

 private:
  static void downloadStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer data);
  void started(WebKitDownload* download);
  linux_backend::GObjectPtr<WebKitNetworkSession> persistentSession() const;

  WebEngineOptions options_;
  ErrorLog& log_;
  std::vector<std::shared_ptr<GtkWebViewConfiguration>> configurations_;
  std::map<WebKitWebView*, std::weak_ptr<GtkWebView>> views_;
  std::map<WebKitDownload*, std::shared_ptr<GtkDownload>> downloads_;
};

// One download of the session, reported to the app's download delegate.
class GtkDownload : public Download, public std::enable_shared_from_this<GtkDownload> {
 public:
  GtkDownload(GtkWebEngine& engine, WebKitDownload* download, std::weak_ptr<GtkWebView> from);
  ~GtkDownload() override;
  GtkDownload(const GtkDownload&) = delete;
  GtkDownload& operator=(const GtkDownload&) = delete;
  void attach();

  std::shared_ptr<WebView> webView() const override { return from_.lock(); }
  void setDelegate(std::weak_ptr<DownloadDelegate> delegate) override { delegate_ = std::move(delegate); }
  void cancel();

 private:
  static gboolean decideDestination(WebKitDownload* download, gchar* suggested, gpointer data);
  static void failed(WebKitDownload* download, GError* error, gpointer data);
  static void finished(WebKitDownload* download, gpointer data);

  GtkWebEngine& engine_;
  linux_backend::GObjectPtr<WebKitDownload> download_;
  std::weak_ptr<GtkWebView> from_;
  std::weak_ptr<DownloadDelegate> delegate_;
  bool failed_ = false;
};

}  // namespace qlm::gtk
