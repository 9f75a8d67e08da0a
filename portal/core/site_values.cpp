/*
 * Checks the site address once at start-up and derives the values built on it, composes the user
 * agent, and decides which URLs count as the app's own pages. A failed check returns a
 * StartUpError at the first problem, so an AppValues has passed each of them. The page test relies
 * on the normalised origin that start-up puts into those values.
 */
#include "portal/core/site_values.hpp"

#include <algorithm>

namespace qlm {

std::variant<AppValues, StartUpError> makeAppValues(std::string_view siteAddress, const AppFlavor& flavor,
                                                    std::optional<std::string> offlinePagePath) {
  auto site = Url::parse(siteAddress);
  // A missing scheme or host becomes empty text and fails like an empty one. The scheme is
  // lower-cased first, so its case in the address does not matter.
  if (!site || asciiLowercase(site->scheme().value_or("")) != "https" || site->host().value_or("").empty()) {
    return StartUpError{"the site address must be an https origin with a host"};
  }
  auto origin = MediaCaptureOrigin::fromUrl(*site);
  // Scheme and host are known to be present by now, so what can still fail here is a port that
  // cannot be read.
  if (!origin) return StartUpError{"the site address has no origin"};
  auto home = Url::resolve(flavor.homePath, *site);
  if (!home) return StartUpError{"the home path does not resolve against the site address"};
  std::optional<Url> offline;
  if (offlinePagePath) offline = Url::fileUrl(*offlinePagePath);
  return AppValues{*site, *origin, flavor, *home, offline};
}

std::string passkeyRelyingParty(std::string_view siteHost) {
  // Removes one lower-case prefix at most; any other subdomain stays part of the result.
  if (siteHost.starts_with("www.")) siteHost.remove_prefix(4);
  return std::string(siteHost);
}

std::string passkeyUserAgentSuffix(const std::vector<std::string>& associatedDomains, std::string_view relyingParty) {
  std::string wanted = "webcredentials:" + std::string(relyingParty);
  // The whole entry must match, so one with anything after the host does not count.
  bool listed = std::find(associatedDomains.begin(), associatedDomains.end(), wanted) != associatedDomains.end();
  return listed ? " QLMPasskeys/1" : "";
}

std::string deviceGrantUserAgentSuffix(bool appKeepsGrant) { return appKeepsGrant ? " QLMDeviceGrant/1" : ""; }

std::string deviceGrantPendingUserAgentSuffix(bool appKeepsGrant) { return appKeepsGrant ? " QLMGrantPending/1" : ""; }

std::string composeUserAgent(std::string_view defaultAgent, const AppFlavor& flavor,
                             const std::vector<std::string>& associatedDomains, std::string_view siteHost) {
  std::string agent(defaultAgent);
  // Each token brings its own leading space, so the parts are joined without separators and an
  // absent token leaves no gap.
  agent += " QLMDesktop/";
  agent += appVersion;
  agent += " (" + flavor.id + ")";
  if (flavor.reminders) agent += reminderKindsUserAgentToken;
  agent += deviceGrantUserAgentSuffix(flavor.deviceGrant);
  agent += deviceGrantPendingUserAgentSuffix(flavor.deviceGrant);
  agent += passkeyUserAgentSuffix(associatedDomains, passkeyRelyingParty(siteHost));
  return agent;
}

bool isOwnPage(const Url& url, const MediaCaptureOrigin& practice, const AppFlavor& flavor) {
  const auto origin = MediaCaptureOrigin::fromUrl(url);
  // An unreadable origin ends the test before it is dereferenced; the path is looked at only once
  // the origin matches.
  return origin && *origin == practice && flavor.showsPage(url.percentEncodedPath());
}

std::string practiceWebsiteLink(std::string_view siteHost) { return "https://" + std::string(siteHost); }

Colour launchBackground(bool dark) {
  Colour c = dark ? launchBackgroundDark : launchBackgroundLight;
  // Alpha is left out and so takes its default of 1, already a fraction; dark red goes from 16 to
  // about 0.063.
  return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

}  // namespace qlm
