#pragma once
// Every contract on the Linux desktop, in one object the program owns and
// that outlives the delegate.
#include "portal/platform/linux/desktop/desktop_notifications.hpp"
#include "portal/platform/linux/toolkit/glib_main_queue.hpp"
#include "portal/platform/linux/toolkit/gtk_application.hpp"
#include "portal/platform/linux/desktop/gtk_away_signals.hpp"
#include "portal/platform/linux/toolkit/gtk_settings_window.hpp"
#include "portal/platform/linux/toolkit/gtk_shell.hpp"
#include "portal/platform/linux/engine/gtk_web_engine.hpp"
#include "portal/platform/linux/toolkit/gtk_window.hpp"
#include "portal/platform/linux/linux_services.hpp"
#include "portal/platform/linux/keys/gtk_policy_evaluator.hpp"
#include "portal/platform/linux/linux_settings_services.hpp"
#include "portal/platform/linux/keys/pam_authentication.hpp"
#include "portal/platform/linux/keys/secret_service_keychain.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"
#include "portal/platform/linux/engine/tls_trust.hpp"
#include "portal/platform/platform.hpp"

#include <functional>
#include <string>

namespace qlm::gtk {

struct LinuxPlatformOptions {
  // The bundle id: the GtkApplication id, the desktop file's name and the
  // folder of the app's own files.
  std::string applicationId;
  std::string pamService = defaultPamService;
  UnlockCheckOptions unlockCheck;
  std::string webExtensionDirectory;
  std::optional<TrustedCertificate> trustedCertificate;
  std::optional<std::string> siteHost;  // see WebEngineOptions
  // Environment variables the program set for itself; see GioSystemOpener.
  std::vector<std::string> ownVariables;
  // Variables set for the engine's first view only (see WebEngineOptions).
  std::vector<std::string> firstViewOnlyVariables;
  bool hardwareAcceleration = false;  // WebKit's accelerated compositing
  // The engine's stand-in camera and microphone: only the end-to-end tests'
  // build of the program sets it (see portal/e2e), never the shipped one.
  bool mockCaptureDevices = false;
  // Off in the tests, which keep their own files out of the user's.
  bool usePreferencesFile = true;
  // The program run in its deliver-only mode by the user's service manager
  // for a notification due while the app is closed; none: no such timers.
  std::optional<DeliverCommand> deliverCommand;
  // The bundle's information and icon; the entry that opens the app at log-in.
  std::optional<std::filesystem::path> infoPlist;
  std::optional<std::string> iconPath;
  std::optional<linux_backend::AutostartFacts> autostart;
};

class LinuxPlatform : public Platform {
 public:
  // `application` is registered (or run) by the caller; the platform keeps a reference.
  LinuxPlatform(GtkApplication* application, LinuxPlatformOptions options);
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  WebEngine& webEngine() override { return engine_; }
  WindowSystem& windowSystem() override { return windows_; }
  Application& application() override { return app_; }
  DockTile& dockTile() override { return dock_; }
  SystemOpener& systemOpener() override { return opener_; }
  DefaultsStore& defaults() override { return defaults_; }
  NotificationCenter& notificationCenter() override { return notifications_; }
  OwnerAuthentication& ownerAuthentication() override { return authentication_; }
  AwaySignalSource& awaySignals() override { return away_; }
  MainQueue& mainQueue() override { return queue_; }
  Clock& clock() override { return clock_; }
  Trash& trash() override { return trash_; }
  ErrorLog& errorLog() override { return log_; }
  KeychainItems& keychainItems() override { return keychain_; }
  HardwareKeyStore& hardwareKeys() override { return keys_; }
  PolicyEvaluator& policyEvaluator() override { return evaluator_; }
  SettingsWindowSystem& settingsWindows() override { return settingsWindows_; }
  LoginItem& loginItem() override { return loginItem_; }
  AppBundle& appBundle() override { return bundle_; }
  BackgroundQueue& backgroundQueue() override { return background_; }

  GtkShell& shell() { return shell_; }
  GtkPortalApplication& gtkApplication() { return app_; }
  GtkPortalWindowSystem& gtkWindows() { return windows_; }
  DesktopNotificationCenter& desktopNotifications() { return notifications_; }
  GtkSettingsWindowSystem& gtkSettingsWindows() { return settingsWindows_; }
  XdgLoginItem& xdgLoginItem() { return loginItem_; }

 private:
  linux_backend::GObjectPtr<GtkApplication> application_;
  LinuxPlatformOptions options_;
  StandardErrorLog log_;
  GtkShell shell_;
  GlibMainQueue queue_;
  BootClock clock_;
  GtkPortalApplication app_;
  GtkPortalWindowSystem windows_;
  GtkWebEngine engine_;
  GioSystemOpener opener_;
  GioTrash trash_;
  PreferencesDefaults defaults_;
  LauncherDockTile dock_;
  DesktopNotificationCenter notifications_;
  PamOwnerAuthentication authentication_;
  GtkAwaySignals away_;
  linux_keys::SecretServiceKeychain keychain_;
  linux_keys::TpmKeyStore keys_;
  GtkPolicyEvaluator evaluator_;
  GtkSettingsWindowSystem settingsWindows_;
  XdgLoginItem loginItem_;
  FileAppBundle bundle_;
  // Last: its thread finishes before anything it may touch goes.
  GlibBackgroundQueue background_;
};

struct LaunchSteps {
  // Once, before the first window: the application has started.
  std::function<void()> willFinishLaunching;
  // Once, at the first activation.
  std::function<void()> didFinishLaunching;
};

// Runs the GtkApplication: one instance per user; a second launch activates
// the first, which comes to the front. Returns the exit status.
int runApplication(LinuxPlatform& platform, GtkApplication* application, int argc, char** argv, LaunchSteps steps);

}  // namespace qlm::gtk
