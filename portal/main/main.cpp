// The portal app: the build's values, the Linux platform and the delegate,
// then the GTK main loop.
#include "portal/app/app_delegate.hpp"
#include "portal/build_config.hpp"
#include "portal/platform/linux/gtk/linux_platform.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

// The bundle id names the single instance, the desktop file and the app's folders.
std::string bundleIdFor(const qlm::AppFlavor& flavor) {
  return flavor.id == "admin" ? "org.quellmoor.admin" : "org.quellmoor.portal";
}

std::optional<std::string> offlinePagePath() {
  std::string path = QLM_OFFLINE_PAGE_PATH;
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const qlm::AppFlavor& flavor = qlm::buildFlavor();
  auto made = qlm::makeAppValues(qlm::build::siteAddress, flavor, offlinePagePath());
  if (const auto* error = std::get_if<qlm::StartUpError>(&made)) {
    std::fprintf(stderr, "[qlm] cannot start: %s\n", error->message.c_str());
    return 1;
  }
  qlm::AppValues values = std::get<qlm::AppValues>(std::move(made));
  const std::string bundleId = bundleIdFor(flavor);
  g_set_application_name(flavor.name.c_str());

  GtkApplication* application = gtk_application_new(bundleId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  int status = 0;
  {
    qlm::gtk::LinuxPlatformOptions options;
    options.applicationId = bundleId;
    options.pamService = QLM_PAM_SERVICE;
    options.webExtensionDirectory = QLM_WEB_EXTENSION_DIR;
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
      delegate->applicationWillFinishLaunching();
    };
    steps.didFinishLaunching = [&] {
      if (delegate) delegate->applicationDidFinishLaunching();
    };
    status = qlm::gtk::runApplication(platform, application, argc, argv, std::move(steps));
    delegate.reset();  // before the platform it talks to
  }
  g_object_unref(application);
  return status;
}
