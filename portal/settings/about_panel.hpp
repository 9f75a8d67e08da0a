#pragma once
// What the About panel shows: the app's name, short version and copyright
// line from the bundle's information, and the practice's site as credits.
// No build number: the short version alone says which release this is.
#include "portal/core/app_flavor.hpp"
#include "portal/core/plist_value.hpp"
#include "portal/core/url.hpp"

#include <optional>
#include <string>

namespace qlm {

inline constexpr double aboutCreditsFontSize = 11;  // points, centred

struct AboutPanelOptions {
  std::string name;
  std::string shortVersion;
  std::string copyright;
  // The site's host, or the bare link when the site has none.
  std::string credits;
  // The credits link to the practice's site when the link is an address.
  std::optional<Url> creditsLink;

  bool operator==(const AboutPanelOptions&) const = default;
};

AboutPanelOptions aboutPanelOptions(const AppFlavor& flavor, const Url& siteURL, const PlistDictionary& bundleInfo);
AboutPanelOptions aboutPanelOptions(const AppFlavor& flavor, std::string_view siteHost,
                                    const PlistDictionary& bundleInfo);

}  // namespace qlm
