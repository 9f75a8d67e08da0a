// The portal app: the build's values, the Linux platform and the delegate,
// then the GTK main loop.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/dock_place_argument.hpp"
#include "portal/build_config.hpp"
#include "portal/platform/linux/bundle_resources.hpp"
#include "portal/platform/linux/gtk/linux_platform.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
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

// Software rendering unless QLM_RENDERER=gpu: under software GL, GTK's cairo
// renderer starts faster and uses less memory (bench/startup). An explicit
// GSK_RENDERER stays as the user set it. True for the GPU.
bool chooseRenderer() {
  const char* renderer = g_getenv("QLM_RENDERER");
  if (renderer != nullptr && std::strcmp(renderer, "gpu") == 0) return true;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  return false;
}

// A launch's command line, the first one or one forwarded by a second
// launch (the desktop file's Dock place actions): bring the app forward,
// then open the place it names, if any.
struct CommandLine {
  const qlm::AppFlavor* flavor;
  std::shared_ptr<qlm::AppDelegate>* delegate;
};

int commandLineReceived(GApplication* application, GApplicationCommandLine* line, CommandLine* context) {
  int count = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  g_application_activate(application);
  const auto request = qlm::dockPlaceRequest(*context->flavor, arguments);
  if (request.refused) std::fputs("[qlm] dock place argument refused\n", stderr);
  if (request.place && *context->delegate) {
    qlm::MenuItem item;
    item.action = qlm::MenuAction::openDockPlace;
    item.representedObject = std::string(request.place->target);
    (*context->delegate)->performMenuAction(item);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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

  const bool gpuRendering = chooseRenderer();
  GtkApplication* application = gtk_application_new(bundleId.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  int status = 0;
  {
    qlm::gtk::LinuxPlatformOptions options;
    options.applicationId = bundleId;
    options.pamService = QLM_PAM_SERVICE;
    options.unlockCheck.program = resources.unlockCheckProgram.string();
    options.webExtensionDirectory = resources.webExtensionDirectory.string();
    options.hardwareAcceleration = gpuRendering;
    const BundleFiles files = bundleFiles();
    options.infoPlist = files.infoPlist;
    options.iconPath = files.icon;
    options.autostart = autostartFacts(flavor, bundleId, files);
#ifdef QLM_TRUST_DEMO_PORTAL
    if (auto certificate = qlm::linux_backend::demoPortalCertificatePath()) {
      options.trustedCertificate = qlm::gtk::TrustedCertificate{certificate->string(), values.siteURL.host().value_or("")};
    }
#endif
    qlm::gtk::LinuxPlatform platform(application, options);
    std::shared_ptr<qlm::AppDelegate> delegate;
    qlm::gtk::LaunchSteps steps;
    steps.willFinishLaunching = [&] {
      delegate = qlm::AppDelegate::create(platform, values);
      delegate->doxyDomain = std::string(qlm::build::doxyDomain);
      delegate->applicationWillFinishLaunching();
    };
    steps.didFinishLaunching = [&] {
      if (delegate) delegate->applicationDidFinishLaunching();
    };
    CommandLine commandLine{&flavor, &delegate};
    g_signal_connect(application, "command-line", G_CALLBACK(commandLineReceived), &commandLine);
    status = qlm::gtk::runApplication(platform, application, argc, argv, std::move(steps));
    g_signal_handlers_disconnect_by_data(application, &commandLine);
    delegate.reset();  // before the platform it talks to
  }
  g_object_unref(application);
  return status;
}
