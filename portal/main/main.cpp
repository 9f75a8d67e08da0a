// The portal app: the build's values, the Linux platform and the delegate,
// then the GTK main loop.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/dock_place_argument.hpp"
#include "portal/bridge/dock_places.hpp"
#include "portal/build_config.hpp"
#include "portal/platform/linux/files/bundle_resources.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/linux_platform.hpp"
#include "portal/platform/linux/toolkit/portal_gtk_application.hpp"
#include "portal/platform/linux/startup_times.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The bundle id names the single instance, the desktop file and the app's folders.
std::string bundleIdFor(const qlm::AppFlavor& flavor) {
  return flavor.id == "admin" ? "org.quellmoor.admin" : "org.quellmoor.portal";
}

// Inside an installed bundle its own files; run from the build tree, the build's.
qlm::linux_backend::ProgramResources programResources() {
  qlm::linux_backend::ProgramResources buildTree;
  buildTree.webExtensionDirectory = QLM_WEB_EXTENSION_DIR;
  buildTree.unlockCheckProgram = QLM_UNLOCK_CHECK_PROGRAM;
  if (std::strlen(QLM_OFFLINE_PAGE_PATH) > 0) buildTree.offlinePage = std::filesystem::path(QLM_OFFLINE_PAGE_PATH);
  const auto executable = qlm::linux_backend::runningExecutable();
  return executable ? qlm::linux_backend::programResources(*executable, buildTree) : buildTree;
}

// The bundle's information and icon: inside a bundle its own, else the build's.
struct BundleFiles {
  std::optional<std::filesystem::path> infoPlist;
  std::optional<std::string> icon;
};

BundleFiles bundleFiles() {
  BundleFiles files;
  const auto executable = qlm::linux_backend::runningExecutable();
  if (auto contents = executable ? qlm::linux_backend::bundleContentsOf(*executable) : std::nullopt) {
    files.infoPlist = *contents / "Info.plist";
    files.icon = (*contents / "Resources" / "AppIcon.svg").string();
    return files;
  }
  if (std::strlen(QLM_BUILD_INFO_PLIST) > 0) files.infoPlist = std::filesystem::path(QLM_BUILD_INFO_PLIST);
  files.icon = std::string(QLM_APP_ICON_PATH);
  return files;
}

// The entry that starts this very program at the next log-in.
std::optional<qlm::linux_backend::AutostartFacts> autostartFacts(const qlm::AppFlavor& flavor,
                                                                 const std::string& bundleId,
                                                                 const BundleFiles& files) {
  auto executable = qlm::linux_backend::runningExecutable();
  if (!executable) return std::nullopt;
  qlm::linux_backend::AutostartFacts facts;
  facts.desktopId = bundleId;
  facts.name = flavor.name;
  facts.comment = flavor.id == "admin" ? "The practice's staff console" : "Your practice's client portal";
  facts.executable = *executable;
  if (files.icon) facts.icon = std::filesystem::path(*files.icon);
  return facts;
}

// Software rendering unless QLM_RENDERER=gpu: GTK's cairo renderer and no GL
// in GDK (GDK_DISABLE=gl; GTK before 4.16 read GDK_DEBUG=gl-disable), which
// under software GL starts faster (bench/startup: opening GL loads and warms
// Mesa's software driver before the first window). An explicit GSK_RENDERER
// or GDK_DISABLE stays as the user set it; the variables
// set here are listed in `ownVariables`, for the programs the app opens not
// to inherit them. True for the GPU.
//
// The engine also opens GL in this process when it makes its first view, to
// share frames with the web process as GPU buffers, which the cairo renderer
// cannot take: loading Mesa's software driver there cost 70 ms before the
// first load and 30 MiB (bench/startup). An empty EGL vendor list keeps it
// from finding a driver, so frames come through shared memory; the engine
// drops the list once that view is made (`firstViewOnly`), since the web
// process renders with GL and must find the driver. Set here, before any
// thread runs.
bool chooseRenderer(std::vector<std::string>& ownVariables, std::vector<std::string>& firstViewOnly) {
  const char* renderer = g_getenv("QLM_RENDERER");
  if (renderer != nullptr && std::strcmp(renderer, "gpu") == 0) return true;
  struct Variable {
    const char* name;
    const char* value;
    bool firstViewOnly;
  };
  for (const Variable& variable : {Variable{"GSK_RENDERER", "cairo", false}, Variable{"GDK_DISABLE", "gl", false},
                                   Variable{"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", true}}) {
    if (g_getenv(variable.name) != nullptr) continue;
    g_setenv(variable.name, variable.value, TRUE);
    ownVariables.emplace_back(variable.name);
    if (variable.firstViewOnly) firstViewOnly.emplace_back(variable.name);
  }
  return false;
}

// A launch's command line, the first one or one forwarded by a second
// launch (the desktop file's Dock place actions): bring the app forward,
// then open the place it names, if any.
struct CommandLine {
  const qlm::AppFlavor* flavor;
  std::shared_ptr<qlm::AppDelegate>* delegate;
  qlm::gtk::DesktopNotificationCenter* notifications;
  bool* launched;
  qlm::gtk::GtkShell* shell;
  bool holding = false;
};

// The user's service manager starts the program this way when a
// notification is due: show what is due and, unless the app is open, stay
// without a window only while something is shown, so that a click on it can
// still open the app on the clicked place.
constexpr const char* deliverPendingArgument = "--deliver-pending";
constexpr guint deliverOnlyGraceSeconds = 20;
constexpr guint deliverOnlyLongestSeconds = 15 * 60;

void releaseDeliverOnly(GApplication* application, CommandLine* context) {
  if (!context->holding) return;
  context->holding = false;
  g_application_release(application);
}

void deliverPending(GApplication* application, CommandLine* context) {
  context->notifications->deliverDue();
  if (*context->launched || context->holding) return;
  context->holding = true;
  g_application_hold(application);
  context->notifications->clicked = [application] { g_application_activate(application); };
  context->notifications->nothingShown = [application, context] { releaseDeliverOnly(application, context); };
  struct Check {
    GApplication* application;
    CommandLine* context;
    bool onlyWhenNothingShown;
  };
  auto check = +[](gpointer data) -> gboolean {
    auto* what = static_cast<Check*>(data);
    if (!what->onlyWhenNothingShown || what->context->notifications->shownCount() == 0) {
      releaseDeliverOnly(what->application, what->context);
    }
    return G_SOURCE_REMOVE;
  };
  auto drop = +[](gpointer data) { delete static_cast<Check*>(data); };
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, deliverOnlyGraceSeconds, check, new Check{application, context, true},
                             drop);
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, deliverOnlyLongestSeconds, check,
                             new Check{application, context, false}, drop);
}

void openDockPlace(CommandLine* context, std::string_view target) {
  if (!*context->delegate) return;
  qlm::MenuItem item;
  item.action = qlm::MenuAction::openDockPlace;
  item.representedObject = std::string(target);
  (*context->delegate)->performMenuAction(item);
}

// A launcher that starts the app over D-Bus (the desktop file is
// DBusActivatable) picks a desktop action by its name: one app action per Dock place.
void addDockPlaceActions(GApplication* application, CommandLine* context) {
  for (const qlm::DockPlace& place : qlm::dockPlaces(*context->flavor)) {
    const std::string name(place.target);
    auto action = qlm::linux_backend::GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, CommandLine* target) {
                       g_application_activate(g_application_get_default());
                       openDockPlace(target, g_action_get_name(G_ACTION(self)));
                     }),
                     context);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
  }
}

int commandLineReceived(GApplication* application, GApplicationCommandLine* line, CommandLine* context) {
  int count = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  if (arguments == std::vector<std::string>{deliverPendingArgument}) {
    deliverPending(application, context);
    return 0;
  }
  // The second launch's permission to bring the window forward (GLib passes
  // its XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID along).
  if (GVariant* data = g_application_command_line_get_platform_data(line)) {
    const char* token = nullptr;
    if (g_variant_lookup(data, "activation-token", "&s", &token) ||
        g_variant_lookup(data, "desktop-startup-id", "&s", &token)) {
      if (token != nullptr && qlm::gtk::activationIdUsable(token)) context->shell->setActivationToken(token);
    }
    g_variant_unref(data);
  }
  g_application_activate(application);
  const auto request = qlm::dockPlaceRequest(*context->flavor, arguments);
  if (request.refused) std::fputs("[qlm] dock place argument refused\n", stderr);
  if (request.place) openDockPlace(context, request.place->target);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qlm::linux_backend::startupTime("main");
  const qlm::AppFlavor& flavor = qlm::buildFlavor();
  const auto resources = programResources();
  std::optional<std::string> offlinePage;
  if (resources.offlinePage) offlinePage = resources.offlinePage->string();
  auto made = qlm::makeAppValues(qlm::build::siteAddress, flavor, offlinePage);
  if (const auto* error = std::get_if<qlm::StartUpError>(&made)) {
    std::fprintf(stderr, "[qlm] cannot start: %s\n", error->message.c_str());
    return 1;
  }
  qlm::AppValues values = std::get<qlm::AppValues>(std::move(made));
  const std::string bundleId = bundleIdFor(flavor);
  g_set_application_name(flavor.name.c_str());

  std::vector<std::string> ownVariables;
  std::vector<std::string> firstViewOnly;
  const bool gpuRendering = chooseRenderer(ownVariables, firstViewOnly);
  auto owned = qlm::linux_backend::GObjectPtr<GtkApplication>::adopt(
      qlm::gtk::newPortalGtkApplication(bundleId.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GtkApplication* application = owned.get();  // outlives the platform below
  int status = 0;
  {
    qlm::gtk::LinuxPlatformOptions options;
    options.applicationId = bundleId;
    options.pamService = QLM_PAM_SERVICE;
    options.unlockCheck.program = resources.unlockCheckProgram.string();
    options.webExtensionDirectory = resources.webExtensionDirectory.string();
    options.hardwareAcceleration = gpuRendering;
#ifdef QLM_MOCK_CAPTURE_DEVICES
    // Only the end-to-end tests' own build of the program (portal/e2e).
    options.mockCaptureDevices = true;
#endif
    options.siteHost = values.siteURL.host();
    options.ownVariables = ownVariables;
    options.firstViewOnlyVariables = firstViewOnly;
    if (const auto executable = qlm::linux_backend::runningExecutable()) {
      options.deliverCommand =
          qlm::gtk::DeliverCommand{executable->string(), {deliverPendingArgument}, qlm::gtk::desktopEnvironment()};
    }
    const BundleFiles files = bundleFiles();
    options.infoPlist = files.infoPlist;
    options.iconPath = files.icon;
    options.autostart = autostartFacts(flavor, bundleId, files);
#ifdef QLM_TRUST_DEMO_PORTAL
    if (auto certificate = qlm::linux_backend::demoPortalCertificatePath()) {
      // The demo's video room and its account sign-in pages are served with the same certificate.
      options.trustedCertificate =
          qlm::gtk::TrustedCertificate{certificate->string(),
                                       values.siteURL.host().value_or(""),
                                       {std::string(qlm::build::doxyDomain), std::string(qlm::build::googleSignInHost1),
                                        std::string(qlm::build::googleSignInHost2)}};
    }
#endif
    qlm::gtk::LinuxPlatform platform(application, options);
    std::shared_ptr<qlm::AppDelegate> delegate;
    qlm::gtk::LaunchSteps steps;
    steps.willFinishLaunching = [&] {
      delegate = qlm::AppDelegate::create(platform, values);
      delegate->setDoxyDomain(std::string(qlm::build::doxyDomain));
      delegate->setGoogleSignInHosts(
          {std::string(qlm::build::googleSignInHost1), std::string(qlm::build::googleSignInHost2)});
      delegate->applicationWillFinishLaunching();
    };
    bool launched = false;
    steps.didFinishLaunching = [&] {
      launched = true;
      if (delegate) delegate->applicationDidFinishLaunching();
    };
    CommandLine commandLine{&flavor, &delegate, &platform.desktopNotifications(), &launched, &platform.shell()};
    g_signal_connect(application, "command-line", G_CALLBACK(commandLineReceived), &commandLine);
    addDockPlaceActions(G_APPLICATION(application), &commandLine);
    status = qlm::gtk::runApplication(platform, application, argc, argv, std::move(steps));
    g_signal_handlers_disconnect_by_data(application, &commandLine);
    platform.desktopNotifications().clicked = nullptr;
    platform.desktopNotifications().nothingShown = nullptr;
    delegate.reset();  // before the platform it talks to
  }
  return status;
}
