#pragma once
// The portal app's centre: it owns the main window and page, the child
// windows, the lock and the settings, and answers the platform's callbacks by
// asking the pure rules. Everything runs on the main thread.
#include "portal/alerts/admin_alert_decision.hpp"
#include "portal/alerts/admin_alert_marks.hpp"
#include "portal/alerts/admin_alert_message.hpp"
#include "portal/alerts/admin_alert_words.hpp"
#include "portal/app/app_hooks.hpp"
#include "portal/app/child_window.hpp"
#include "portal/app/dock_badge_handler.hpp"
#include "portal/app/doxy_pane_host.hpp"
#include "portal/bridge/page_zoom.hpp"
#include "portal/capture/capture_leave.hpp"
#include "portal/capture/media_capture_policy.hpp"
#include "portal/core/app_settings.hpp"
#include "portal/navigation/load_failure.hpp"
#include "portal/core/site_values.hpp"
#include "portal/platform/platform.hpp"
#include "portal/reminders/reminder_schedule.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"
#include "portal/settings/app_settings_model.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlm {

class StaffDeviceKeyHandler;
class DeviceGrantHandler;

inline constexpr double pageRevealDeadline = 4.0;    // seconds
inline constexpr double pageRevealAnimation = 0.18;  // seconds
inline constexpr double firstLoadTimeout = 60.0;     // seconds, every load of the app
inline constexpr Size mainWindowContentSize{1180, 820};
inline constexpr Size mainWindowMinimumSize{900, 600};
inline constexpr std::string_view mainWindowAutosaveName = "QLMMainWindow";

struct MainPageState {
  std::optional<std::string> path;
  bool onPractice = false;
};

// What waits for the unlock, delivered in this order.
struct PendingPlaces {
  std::optional<std::string> reminderPath;
  std::optional<std::string> dockTarget;
  std::optional<AdminAlertPlace> alertPlace;
  bool operator==(const PendingPlaces&) const = default;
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
  void webViewUrlDidChange(const std::shared_ptr<WebView>& webView) override;
  void webViewTitleDidChange(const std::shared_ptr<WebView>& webView) override;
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
  void webViewCaptureStateDidChange(const std::shared_ptr<WebView>& webView) override;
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

  // Lock cover and unlocking (lock.cpp). Locked exactly while the main cover is up.
  bool isLocked() const { return lockView != nullptr; }
  void presentLockIfNeeded(bool askNow);
  void askToUnlock(std::unique_ptr<AuthenticationContext> context);
  void unlockPressed();

  // Camera and microphone around the lock, and the questions before leaving
  // a running visit (capture_hold.cpp, leave_questions.cpp).
  void updateCaptureHold();
  CaptureLeave captureLeaveNow() const;
  // `termination` is the pending quit's answer when `quitting`.
  void askBeforeLeavingDuringCapture(MainWindowClose close, bool quitting, Once<bool> termination = {});
  void applicationShouldTerminate(Once<bool> reply) override;

  // Reminders (reminders.cpp), client flavor.
  void handleReminderRequest(const ReminderMessage& message, ScriptReply reply);
  void currentReminderStatus(UniqueFunction<void(ReminderStatus)> done);
  void addReminder(const ScheduledReminder& reminder);
  std::optional<Url> reminderTarget(const std::string& path) const;
  // Admin alerts (admin_alerts.cpp), admin flavor.
  void handleAdminAlertRequest(const AdminAlertMessage& message, ScriptReply reply);
  void postAdminAlert(const AdminAlertNote& note);
  void currentAdminAlertPermission(UniqueFunction<void(AdminAlertPermission)> done);
  void askAdminAlertPermission();
  void askAdminAlertPermissionIfDue();
  // The settings window's button and switches.
  void askNotificationPermission();
  void alertSwitchedOn();
  // Notification center callbacks (notification_clicks.cpp).
  void willPresentNotification(const NotificationRequest& request, Once<NotificationPresentation> done) override;
  void didReceiveNotificationResponse(const NotificationResponse& response, Once<> done) override;

  // What the rest of the app, the program and the tests may read of the
  // record; it changes only through the platform's callbacks above.
  std::shared_ptr<Window> mainWindow() const { return window; }
  std::shared_ptr<WebView> mainWebView() const { return webView; }
  std::size_t childWindowCount() const { return childWindows.size(); }
  const AppSettings& currentSettings() const { return appSettings; }
  PendingPlaces pendingPlaces() const { return {pendingReminderPath, pendingDockTarget, pendingAlertPlace}; }
  bool isAskingToUnlock() const { return unlockAsking; }
  // A lock decided in the background asks when the app next becomes active.
  bool asksWhenActive() const { return unlockAskWaiting; }
  std::optional<std::chrono::system_clock::time_point> awayStart() const { return awaySince; }
  bool isAsleep() const { return asleep; }
  bool isMainPageShown() const { return mainPageShown; }
  bool showsPageDialog() const { return pageDialog != nullptr; }
  std::int64_t badgeCount() const { return lastBadgeCount; }
  const AdminAlertMarks& alertMarks() const { return adminAlertMarks; }
  bool alertPermissionAsked() const { return adminAlertAsked; }
  std::shared_ptr<SettingsWindow> openSettingsWindow() const { return settingsWindow; }
  std::shared_ptr<AppSettingsModel> openSettingsModel() const { return settingsModel; }
  // Downloads refused while locked that still exist: the app holds them weakly.
  std::size_t declinedDownloadsAlive() const;

  // The build's Doxy domain, whose rooms may use the camera inside practice
  // pages; the program sets it before launch. Empty: no frame is a room.
  void setDoxyDomain(std::string domain) { doxyDomain = std::move(domain); }
  // The two account sign-in hosts the pane's pop-ups may show; set before launch.
  void setGoogleSignInHosts(std::array<std::string, 2> hosts) { googleSignInHosts = std::move(hosts); }
  std::shared_ptr<DoxyPaneHost> doxyPaneHost() const { return doxyPane; }
  // Devices the app muted itself, in the main page and in the pane.
  const CaptureHold& mainCaptureHold() const { return captureHold; }
  const CaptureHold& paneCaptureHold() const { return doxyCaptureHold; }
  // A clicked reminder or alert waiting for the unlock. A click puts each
  // there in its own flavor; no flavor has both, so only a test can set both
  // to fix their order against the other waiting places.
  void setPendingReminderPathForTesting(std::string path) { pendingReminderPath = std::move(path); }
  void setPendingAlertPlaceForTesting(AdminAlertPlace place) { pendingAlertPlace = std::move(place); }

  const AppValues& values() const { return values_; }
  std::shared_ptr<DockBadgeHandler> dockBadgeHandler() const { return dockBadgeHandler_; }

  AppDelegate(Platform& platform, AppValues values, AppHooks hooks);  // use create()

 private:
  // The delegate's record, in the order the app's design lists it.
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> webView;
  std::shared_ptr<LockOverlayView> lockView;
  std::weak_ptr<Sheet> openPanel;
  std::weak_ptr<Sheet> savePanel;
  std::vector<std::weak_ptr<Download>> declinedDownloads;
  std::optional<std::chrono::system_clock::time_point> awaySince;
  bool screenLocked = false;
  CaptureHold captureHold;
  // Created at launch in the flavor with the native pane.
  std::shared_ptr<DoxyPaneHost> doxyPane;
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
  // When each queue's sound last played (wall clock, ms): at most once a minute.
  std::map<AdminAlertKind, std::int64_t> adminAlertSoundMs;
  // The build's Doxy domain (see setDoxyDomain).
  std::string doxyDomain;
  // The build's two account sign-in hosts that the pane's sign-in passes through.
  std::array<std::string, 2> googleSignInHosts;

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
  // `unasked`: the backend decides again a navigation no user gesture started.
  NavigationPolicy navigationRules(const std::shared_ptr<WebView>& webView, const Url& url, bool clicked, bool unasked);
  bool mayHandOff(bool unasked);
  std::optional<std::int64_t> lastUnaskedHandoffMs_;
  // child_windows.cpp
  ChildWindow* childFor(const WebView& webView);
  // Each child window titled by its page, or by the app while locked.
  void retitleChildWindows();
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
  // What validateMenuItem reads changed (the lock, the main page's address):
  // the menus show the new answers. They are asked at no other time.
  void menuInputsChanged();
  // lock.cpp
  // A new cover over the window's whole content, not yet first responder.
  std::shared_ptr<LockOverlayView> lockOverlay(Window& covering);
  void finishUnlock(bool success);
  void deliverPendingPlaces();
  // doxy pane wiring (page_bridge.cpp, launch.cpp)
  void makeDoxyPane();
  void fillPaneHooks();
  void routeDoxyPaneMessage(const ScriptMessage& message, ScriptReply& reply);
  // capture_hold.cpp, leave_questions.cpp
  void updateLogoutInhibitor();
  // Camera and microphone of the main page merged with the pane's.
  std::pair<CaptureState, CaptureState> visitCapture() const;
  // settings_window.cpp
  void openSettingsPlace(const std::string& target);
  void fitSettingsWindow(SettingsTab tab);
  void settingsWindowBecameKey();
  // hooks.cpp
  // load_progress.cpp: a finished load that leaves the console's pages ends the pane.
  void closePaneOutsideConsole();
  // reminders.cpp, admin_alerts.cpp, notification_clicks.cpp
  void deliverReminderOpen(const std::string& path);
  void routeReminderMessage(const ScriptMessage& message, ScriptReply reply);
  void routeAdminAlertMessage(const ScriptMessage& message, ScriptReply reply);
  void storeAdminAlertMarks();
  bool handleAdminAlertResponse(const NotificationResponse& response);
  void handleReminderResponse(const NotificationResponse& response);
  // Brings the main window forward; false when there is none yet.
  bool bringMainWindowForward();
  void hidePaneForLoad();
  void closePaneAfterLoad();
  void orderOutSettingsWindow();
  void setPaneLocked(bool locked);
  void placePane();

  // Shared small steps.
  KeyServices keyServices() const;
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
  std::shared_ptr<StaffDeviceKeyHandler> staffDeviceKeyHandler_;
  std::shared_ptr<DeviceGrantHandler> deviceGrantHandler_;
  std::unique_ptr<AuthenticationContext> unlockContext_;
  std::optional<std::string> logoutInhibitor_;
};

}  // namespace qlm
