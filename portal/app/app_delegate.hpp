#pragma once
// The portal app's centre: it owns the main window and page, the child
// windows, the lock and the settings, and answers the platform's callbacks by
// asking the pure rules. Everything runs on the main thread.
#include "portal/alerts/admin_alert_marks.hpp"
#include "portal/alerts/admin_alert_words.hpp"
#include "portal/app/app_hooks.hpp"
#include "portal/app/child_window.hpp"
#include "portal/app/dock_badge_handler.hpp"
#include "portal/bridge/page_zoom.hpp"
#include "portal/capture/media_capture_policy.hpp"
#include "portal/core/app_settings.hpp"
#include "portal/navigation/load_failure.hpp"
#include "portal/core/site_values.hpp"
#include "portal/platform/platform.hpp"
#include "portal/settings/app_settings_model.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlm {

inline constexpr double pageRevealDeadline = 4.0;     // seconds
inline constexpr double pageRevealAnimation = 0.18;   // seconds
inline constexpr double firstLoadTimeout = 60.0;      // seconds, every load of the app
inline constexpr Size mainWindowContentSize{1180, 820};
inline constexpr Size mainWindowMinimumSize{900, 600};
inline constexpr std::string_view mainWindowAutosaveName = "QLMMainWindow";

struct MainPageState {
  std::optional<std::string> path;
  bool onPractice = false;
};

class AppDelegate : public std::enable_shared_from_this<AppDelegate>,
                    public NavigationDelegate,
                    public UiDelegate,
                    public DownloadDelegate,
                    public ScriptMessageReplyHandler,
                    public WindowDelegate,
                    public MenuTarget,
                    public DockMenuProvider,
                    public AwayObserver,
                    public ApplicationDelegate,
                    public NotificationCenterDelegate {
 public:
  // Reads the settings; `platform` outlives the delegate.
  static std::shared_ptr<AppDelegate> create(Platform& platform, AppValues values, AppHooks hooks = {});

  // Launch (launch.cpp).
  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  void revealPage();
  std::shared_ptr<WebView> frontPage() const;

  // Settings (settings_apply.cpp).
  void applySettings(const AppSettings& settings);

  // The settings window, the About panel, opening at login and forgetting
  // this computer (settings_window.cpp, about_login_forget.cpp).
  void openAppSettings();
  std::shared_ptr<AppSettingsModel> makeSettingsModel();
  void refreshSettingsStatus();
  void showAbout();
  void setOpenAtLogin(bool wanted);
  void forgetThisMac();
  // The admin alerts' permission as the settings window reads and asks it
  // (admin_alert_permission.cpp); the answer comes on the main queue.
  void currentAdminAlertPermission(UniqueFunction<void(AdminAlertPermission)> done);
  void askAdminAlertPermission();
  void askAdminAlertPermissionIfDue();

  // Window actions of the menus (window_actions.cpp).
  void reload();
  void goBack();
  void goForward();
  void openHelp();
  void openCrisisSupport();

  // Navigation policy and child windows (navigation_policy.cpp, child_windows.cpp).
  void decidePolicyForAction(const std::shared_ptr<WebView>& webView, const NavigationAction& action,
                             PolicyDecision decision) override;
  void decidePolicyForResponse(const std::shared_ptr<WebView>& webView, const NavigationResponse& response,
                               PolicyDecision decision) override;
  NavigationPolicy subframePolicy(const Url& url, bool clicked);
  std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>& opener,
                                         const std::shared_ptr<WebViewConfiguration>& configuration,
                                         const NavigationAction& action, const WindowFeatures& features) override;
  void webViewDidReceiveWindowFeatures(const std::shared_ptr<WebView>& opener, const std::shared_ptr<WebView>& webView,
                                       const WindowFeatures& features) override;
  bool isChildWindow(const WebView& webView) const;
  void closeChildIfEmpty(const std::shared_ptr<WebView>& webView, bool clicked);
  void webViewDidClose(const std::shared_ptr<WebView>& webView) override;
  bool windowShouldClose(Window& closing) override;
  void windowWillClose(Window& closing) override;
  void navigationDidBecomeDownload(const std::shared_ptr<WebView>& webView,
                                   const std::shared_ptr<Download>& download) override;

  // Load progress and failures (load_progress.cpp).
  void didStartProvisionalNavigation(const std::shared_ptr<WebView>& webView) override;
  void didFinishNavigation(const std::shared_ptr<WebView>& webView) override;
  void didFailNavigation(const std::shared_ptr<WebView>& webView, const LoadError& error) override;
  void didFailProvisionalNavigation(const std::shared_ptr<WebView>& webView, const LoadError& error) override;
  bool isOfflinePage(const Url& url) const;

  // Downloads (downloads.cpp).
  void decideDestination(const std::shared_ptr<Download>& download, const std::string& suggestedFilename,
                         Once<std::optional<Url>> answer) override;
  bool clearReplacedFile(const Url& destination);
  void downloadDidFinish(const std::shared_ptr<Download>& download) override;
  void downloadDidFail(const std::shared_ptr<Download>& download, const LoadError& error) override;

  // Page dialogs, file chooser and printing (page_dialogs.cpp).
  void runAlertPanel(const std::shared_ptr<WebView>& webView, const std::string& message, const FrameInfo& frame,
                     Once<> done) override;
  void runConfirmPanel(const std::shared_ptr<WebView>& webView, const std::string& message, const FrameInfo& frame,
                       Once<bool> done) override;
  void runTextInputPanel(const std::shared_ptr<WebView>& webView, const std::string& prompt,
                         const std::optional<std::string>& defaultText, const FrameInfo& frame,
                         Once<std::optional<std::string>> done) override;
  void runOpenPanel(const std::shared_ptr<WebView>& webView, const OpenPanelParameters& parameters,
                    const FrameInfo& frame, Once<FileChoice> done) override;
  void pagePrintRequested(const std::shared_ptr<WebView>& webView) override;
  // Camera and microphone for the main page and the child windows (capture_permission.cpp).
  void requestMediaCapturePermission(const std::shared_ptr<WebView>& webView, const SecurityOrigin& origin,
                                     const FrameInfo& frame, MediaCaptureRequest type,
                                     Once<MediaCaptureDecision> decision) override;
  bool mayShowPageDialog(const FrameInfo& frame, Window& on) const;
  void printPage(const std::shared_ptr<WebView>& webView);
  void printFrontWindow();

  // Page bridge (page_bridge.cpp).
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override;
  bool mayPostDockBadge(const ScriptMessage& message) const;
  bool mayUseStaffDeviceKey(const ScriptMessage& message) const;
  bool mayUseDeviceGrant(const ScriptMessage& message) const;
  MainPageState mainPageState() const;
  void deliverPagePlace(const std::string& target, const std::string& path);
  bool raiseOnPage(const std::string& target);

  // Dock badge (dock_badge_handler.cpp).
  void showBadgeCount(std::int64_t count);

  // Page commands, menus, Dock menu and zoom (page_commands.cpp, menu_bar.cpp).
  void performMenuAction(const MenuItem& item) override;
  bool validateMenuItem(const MenuItem& item) override;
  Menu applicationDockMenu() override;
  void runPageCommand(const MenuItem& item);
  void openDockPlace(const MenuItem& item);
  void zoomIn();
  void zoomOut();
  void zoomActualSize();

  // Away state (away.cpp). observeActivation registers for every away signal, once at launch.
  void observeActivation();
  void awaySignal(AwaySignal signal) override;
  void markAway();
  void relockIfStale();

  // Lock cover and unlocking (lock.cpp).
  bool isLocked() const { return lockView != nullptr; }
  void presentLockIfNeeded(bool askNow);
  void askToUnlock(std::unique_ptr<AuthenticationContext> context);
  void unlockPressed();

  // Quitting and notifications: the leave questions and the reminder and
  // alert handling come with their own features (hooks.cpp).
  void applicationShouldTerminate(Once<bool> reply) override;
  void willPresentNotification(const NotificationRequest& request, Once<NotificationPresentation> done) override;
  void didReceiveNotificationResponse(const NotificationResponse& response, Once<> done) override;

  // The delegate's record, in the order the app's design lists it. Later
  // features add theirs (Doxy pane, settings window).
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> webView;
  std::shared_ptr<LockOverlayView> lockView;
  std::weak_ptr<Sheet> openPanel;
  std::weak_ptr<Sheet> savePanel;
  std::vector<std::weak_ptr<Download>> declinedDownloads;
  std::optional<std::chrono::system_clock::time_point> awaySince;
  bool screenLocked = false;
  CaptureHold captureHold;
  CaptureHold doxyCaptureHold;
  bool captureLeaveConfirmed = false;
  bool asleep = false;
  bool unlockAskWaiting = false;
  bool unlocked = false;
  bool unlockAsking = false;
  std::shared_ptr<Sheet> pageDialog;
  std::vector<ChildWindow> childWindows;
  bool mainPageShown = false;
  std::optional<std::string> pendingReminderPath;
  std::optional<std::string> pendingDockTarget;
  AppSettings appSettings;
  std::shared_ptr<SettingsWindow> settingsWindow;
  std::shared_ptr<AppSettingsModel> settingsModel;
  std::int64_t lastBadgeCount = 0;
  // Read once at creation; the alert feature keeps it and writes it back.
  AdminAlertMarks adminAlertMarks;
  bool adminAlertAsked = false;
  std::optional<AdminAlertPlace> pendingAlertPlace;

  // The build's Doxy domain, whose rooms may use the camera inside practice
  // pages; the program sets it before launch. Empty: no frame is a room.
  std::string doxyDomain;

  const AppValues& values() const { return values_; }
  std::shared_ptr<DockBadgeHandler> dockBadgeHandler() const { return dockBadgeHandler_; }

  AppDelegate(Platform& platform, AppValues values, AppHooks hooks);  // use create()

 private:
  // launch.cpp: one read of the stored preferences gives the settings and the marks.
  AppDelegate(Platform& platform, AppValues values, AppHooks hooks, const PlistStore& stored);
  void registerChannels(ContentController& controller);
  std::optional<Url> firstAddress();
  // A site path resolved against the site, kept only when it is one of the
  // flavor's own pages on the practice's origin.
  std::optional<Url> ownPageAddress(const std::string& path) const;
  // menu_bar.cpp
  std::vector<Menu> mainMenu() const;
  // navigation_policy.cpp
  NavigationPolicy navigationRules(const std::shared_ptr<WebView>& webView, const Url& url, bool clicked);
  // child_windows.cpp
  ChildWindow* childFor(const WebView& webView);
  const ChildWindow* childFor(const WebView& webView) const;
  std::shared_ptr<Window> windowOf(const WebView* page) const;
  // load_progress.cpp
  bool wasStoppedNotFailed(const LoadError& error, LoadPhase phase);
  void loadFailed(const std::shared_ptr<WebView>& failed, const LoadError& error, LoadPhase phase);
  // downloads.cpp
  void decline(const std::shared_ptr<Download>& download);
  bool takeDeclined(const std::shared_ptr<Download>& download);
  void showDownloadFailedAlert(Window& on);
  // page_dialogs.cpp
  void presentPageDialog(const AlertSpec& alert, Window& on, UniqueFunction<void(AlertResponse)> answer);
  // page_bridge.cpp
  bool passesPageCheck(const ScriptMessage& message) const;
  void raiseGoEvent(const std::string& target);
  void refuse(ScriptReply& reply);
  // page_commands.cpp
  void zoomFrontPage(PageZoomChange change);
  // lock.cpp
  // A new cover over the window's whole content, not yet first responder.
  std::shared_ptr<LockOverlayView> lockOverlay(Window& covering);
  void finishUnlock(bool success);
  void deliverPendingPlaces();
  // settings_window.cpp
  void openSettingsPlace(const std::string& target);
  void fitSettingsWindow(SettingsTab tab);
  void settingsWindowBecameKey();
  // hooks.cpp
  void updateCaptureHold();
  void deliverReminderOpen(const std::string& path);

  // Shared small steps.
  void log(std::string_view line);
  void openInSystem(const Url& url);
  void loadHome(WebView& page);
  template <class F>
  auto weakly(F work) {
    return [weak = weak_from_this(), work = std::move(work)](auto&&... args) mutable {
      if (auto self = weak.lock()) work(*self, std::forward<decltype(args)>(args)...);
    };
  }

  Platform& platform_;
  AppValues values_;
  AppHooks hooks_;
  std::shared_ptr<DockBadgeHandler> dockBadgeHandler_;
  std::unique_ptr<AuthenticationContext> unlockContext_;
};

}  // namespace qlm
