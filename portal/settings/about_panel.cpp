/*
 * Collects the About panel's text from the app flavor, the bundle's information and the site's
 * host. The overload taking a Url reduces it to its host, or to an empty string when it has none,
 * and hands over to the other, which fills the options.
 */
#include "portal/settings/about_panel.hpp"

#include "portal/core/site_values.hpp"
#include "portal/settings/settings_facts.hpp"

namespace qlm {

AboutPanelOptions aboutPanelOptions(const AppFlavor& flavor, std::string_view siteHost,
                                    const PlistDictionary& bundleInfo) {
  AboutPanelOptions options;
  options.name = flavor.name;
  options.shortVersion = appBundleVersion(bundleInfo);
  if (auto found = bundleInfo.find("NSHumanReadableCopyright"); found != bundleInfo.end()) {
    if (const auto* text = found->second.as<std::string>()) options.copyright = *text;
  }
  const std::string link = practiceWebsiteLink(siteHost);
  options.credits = siteHost.empty() ? link : std::string(siteHost);
  options.creditsLink = Url::parse(link);
  return options;
}

AboutPanelOptions aboutPanelOptions(const AppFlavor& flavor, const Url& siteURL, const PlistDictionary& bundleInfo) {
  return aboutPanelOptions(flavor, siteURL.host().value_or(""), bundleInfo);
}

}  // namespace qlm
