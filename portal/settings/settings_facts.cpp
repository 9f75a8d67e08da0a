#include "portal/settings/settings_facts.hpp"

#include "portal/core/platform_words.hpp"
#include "portal/core/site_values.hpp"
#include "portal/staffkey/staff_credential_record.hpp"

#include <algorithm>

namespace qlm {
namespace {

// A missing key and a value of another type both give an empty string, so callers cannot tell them
// apart.
std::string stringEntry(const PlistDictionary& info, const std::string& key) {
  auto found = info.find(key);
  if (found == info.end()) return {};
  const auto* text = found->second.as<std::string>();
  return text ? *text : std::string();
}

// Explicit ranges keep the answer independent of the locale; bytes of non-ASCII text match none of
// them.
bool isIdentifierCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

bool settingsShowClientApp(const AppFlavor& flavor) { return flavor.deviceGrant; }

SettingsModelFacts settingsModelFacts(const AppFlavor& flavor, const Url& siteURL, const PlistDictionary& bundleInfo) {
  SettingsModelFacts facts;
  facts.isClientApp = settingsShowClientApp(flavor);
  facts.appName = flavor.name;
  facts.version = appBundleVersion(bundleInfo);
  facts.websiteURL = Url::parse(practiceWebsiteLink(siteURL.host().value_or("")));
  // Without a help path helpURL stays empty, and the About tab then shows no Help link.
  if (flavor.helpPath) facts.helpURL = Url::resolve(*flavor.helpPath, siteURL);
  facts.crisisURL = Url::resolve(crisisSupportPath, siteURL);
  facts.updatesURL = Url::resolve(appDownloadPath, siteURL);
  return facts;
}

std::string settingsWindowTitle(const AppFlavor& flavor) { return flavor.name + " Settings"; }

std::string appBundleVersion(const PlistDictionary& bundleInfo) {
  return stringEntry(bundleInfo, "CFBundleShortVersionString");
}

std::string appBundleIdentifier(const PlistDictionary& bundleInfo) {
  return stringEntry(bundleInfo, "CFBundleIdentifier");
}

std::optional<Url> notificationSettingsURL(std::string_view bundleID) {
  // The identifier goes into a query string unescaped, so a character such as "&" must be refused
  // first. Empty needs its own test because all_of is true for an empty range.
  if (bundleID.empty() || !std::all_of(bundleID.begin(), bundleID.end(), isIdentifierCharacter)) return std::nullopt;
  return Url::parse("x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=" + std::string(bundleID));
}

std::string notificationStatusWords(std::int64_t systemAuthorizationStatus) {
  switch (systemAuthorizationStatus) {
    case 2:
    case 3: return "Allowed";
    case 1: return "Turned off in " + std::string(platformWords().settingsProgram);
    default: return "Not turned on yet";
  }
}

std::string keyHardwareNote(bool deniedToThisAccount) {
  if (!deniedToThisAccount) return {};
  return "Your account may not use this computer\u2019s TPM, so the sign-in key is not available here: ask an "
         "administrator to add you to the \u201ctss\u201d group (sudo adduser $USER tss), then log out and back in.";
}

// For the client, presence is enough and the bytes are not examined. For the console, an item that
// cannot be read as a record counts as not set up.
bool settingsSignInSetUp(bool clientApp, const std::optional<std::vector<std::uint8_t>>& item) {
  if (clientApp) return item.has_value();
  return readStaffDeviceCredentialRecord(item).has_value();
}

}  // namespace qlm
