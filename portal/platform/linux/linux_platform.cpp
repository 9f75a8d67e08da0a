#include "portal/platform/linux/linux_platform.hpp"

#include "portal/core/platform_words.hpp"
#include "portal/platform/linux/startup_times.hpp"
#include "portal/platform/linux/toolkit/window_snapshots.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace qlm::gtk {

namespace {
std::optional<linux_backend::PreferencesFile> preferencesFor(const LinuxPlatformOptions& options) {
  if (!options.usePreferencesFile) return std::nullopt;
  auto path = linux_backend::preferencesPath(options.applicationId);
  if (!path) return std::nullopt;
  return linux_backend::PreferencesFile(*path);
}

DesktopNotificationOptions notificationsFor(const LinuxPlatformOptions& options) {
  DesktopNotificationOptions made;
  made.applicationId = options.applicationId;
  if (options.usePreferencesFile) {
    made.storePath = linux_backend::pendingStorePath(options.applicationId);
    made.shownStorePath = linux_backend::shownStorePath(options.applicationId);
  }
  made.deliverCommand = options.deliverCommand;
  return made;
}
}  // namespace

LinuxPlatform::LinuxPlatform(GtkApplication* application, LinuxPlatformOptions options)
    : application_(linux_backend::GObjectPtr<GtkApplication>::ref(application)),
      options_(std::move(options)),
      shell_(application_.get()),
      app_(shell_),
      windows_(shell_),
      engine_(WebEngineOptions{options_.webExtensionDirectory, options_.trustedCertificate,
                               options_.hardwareAcceleration, options_.applicationId, options_.mockCaptureDevices,
                               options_.siteHost, options_.firstViewOnlyVariables},
              log_),
      opener_(log_, options_.ownVariables),
      defaults_(preferencesFor(options_)),
      dock_(options_.applicationId + ".desktop"),
      notifications_(notificationsFor(options_), defaults_, log_),
      authentication_(options_.pamService, windows_, options_.unlockCheck),
      away_(shell_, queue_),
      evaluator_(authentication_),
      settingsWindows_(shell_, opener_, options_.iconPath),
      loginItem_(options_.autostart, opener_, log_),
      bundle_(options_.infoPlist) {
  notifications_.activationToken = [this](const std::string& token) { shell_.setActivationToken(token); };
  // Before the delegate makes its first text.
  usePlatformWords(linuxPlatformWords());
  // A settings window comes back after the return's signals have run, so a
  // lock decided on them is up first.
  shell_.afterSignals = [this](std::function<void()> step) { queue_.post(std::move(step)); };
}

LinuxPlatform::~LinuxPlatform() = default;

namespace {
struct Runner {
  LinuxPlatform* platform;
  LaunchSteps steps;
  bool launched = false;
  unsigned snapshots = 0;  // the test builds' window snapshots
};
}  // namespace

int runApplication(LinuxPlatform& platform, GtkApplication* application, int argc, char** argv, LaunchSteps steps) {
  Runner runner{&platform, std::move(steps), false};
  g_signal_connect(application, "startup",
                   G_CALLBACK(+[](GApplication* app, Runner* self) { self->snapshots = exportWindowSnapshots(app); }),
                   &runner);
  g_signal_connect(application, "shutdown", G_CALLBACK(+[](GApplication* app, Runner* self) {
                     unexportWindowSnapshots(app, std::exchange(self->snapshots, 0));
                   }),
                   &runner);
  g_signal_connect_swapped(application, "startup", G_CALLBACK(+[](Runner* self) {
                             linux_backend::startupTime("gtk-ready");
                             if (self->steps.willFinishLaunching) self->steps.willFinishLaunching();
                           }),
                           &runner);
  g_signal_connect_swapped(application, "activate", G_CALLBACK(+[](Runner* self) {
                             if (!self->launched) {
                               self->launched = true;
                               linux_backend::startupTime("activated");
                               if (self->steps.didFinishLaunching) self->steps.didFinishLaunching();
                               linux_backend::startupTime("launched");
                               return;
                             }
                             self->platform->application().activate();
                           }),
                           &runner);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_signal_handlers_disconnect_by_data(application, &runner);
  return status;
}

}  // namespace qlm::gtk
