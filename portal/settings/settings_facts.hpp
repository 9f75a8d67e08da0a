#pragma once
// What the settings window shows about the app and this Mac, worked out from
// values the caller reads (the bundle's information, the site address, the
// keychain item, the system's statuses).
#include "portal/core/app_flavor.hpp"
#include "portal/core/plist_value.hpp"
#include "portal/core/url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// The site's download page.
inline constexpr std::string_view appDownloadPath = "/download";

// The fixed facts of the settings model.
struct SettingsModelFacts {
  bool isClientApp = false;
  std::string appName;
  std::string version;
  std::optional<Url> websiteURL;
  std::optional<Url> helpURL;
  std::optional<Url> crisisURL;
  std::optional<Url> updatesURL;
};

// Only the client app keeps a stay-signed-in grant, so that feature tells the two apart.
bool settingsShowClientApp(const AppFlavor& flavor);
SettingsModelFacts settingsModelFacts(const AppFlavor& flavor, const Url& siteURL, const PlistDictionary& bundleInfo);
std::string settingsWindowTitle(const AppFlavor& flavor);

// "CFBundleShortVersionString" / "CFBundleIdentifier" of the bundle's
// information when it is a string; empty otherwise.
std::string appBundleVersion(const PlistDictionary& bundleInfo);
std::string appBundleIdentifier(const PlistDictionary& bundleInfo);

// The system settings address of the app's notifications; nothing for an
// identifier that is empty or holds anything but ASCII letters, digits, "." and "-".
std::optional<Url> notificationSettingsURL(std::string_view bundleID);

// The reminders' permission in words. The notification center's status:
// not determined (0), denied (1), authorized (2), provisional (3), ephemeral (4).
std::string notificationStatusWords(std::int64_t systemAuthorizationStatus);

// The security tab's sentence when the key hardware is there but this
// account may not open it (Debian gives the TPM to group "tss"); empty otherwise.
std::string keyHardwareNote(bool deniedToThisAccount);

// Client: the grant's info item exists. Admin: the staff key's credential item holds a readable record.
bool settingsSignInSetUp(bool clientApp, const std::optional<std::vector<std::uint8_t>>& item);

}  // namespace qlm
