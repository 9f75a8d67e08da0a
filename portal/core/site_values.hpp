#pragma once
// The process-wide values fixed once at start-up, and the small pure helpers
// around the site's addresses and the user agent.
#include "portal/core/app_flavor.hpp"
#include "portal/core/colour.hpp"
#include "portal/core/media_capture_origin.hpp"
#include "portal/core/url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlm {

inline constexpr std::string_view crisisSupportPath = "/crisis-support";
inline constexpr std::string_view reminderKindsUserAgentToken = " QLMReminderKinds/3";
inline constexpr std::string_view appVersion = "2.0.5";

struct AppValues {
  Url siteURL;
  MediaCaptureOrigin practiceOrigin;
  AppFlavor appFlavor;
  Url homeURL;
  std::optional<Url> offlinePageURL;
  std::string reminderHandlerName = "qlmReminders";
  std::string reminderOpenEvent = "qlm-desktop-reminder-open";
};

struct StartUpError {
  std::string message;
};

// Start-up checks: the site must be an https origin and the home path must
// resolve against it. `offlinePagePath` is the bundled page, when present.
std::variant<AppValues, StartUpError> makeAppValues(std::string_view siteAddress, const AppFlavor& flavor,
                                                    std::optional<std::string> offlinePagePath);

// One of the flavor's own pages on the practice's origin: the only pages the
// main window shows and the only senders the page bridge hears.
bool isOwnPage(const Url& url, const MediaCaptureOrigin& practice, const AppFlavor& flavor);

std::string passkeyRelyingParty(std::string_view siteHost);
std::string passkeyUserAgentSuffix(const std::vector<std::string>& associatedDomains, std::string_view relyingParty);
std::string deviceGrantUserAgentSuffix(bool appKeepsGrant);
std::string deviceGrantPendingUserAgentSuffix(bool appKeepsGrant);
// The engine's default agent followed by the app's tokens.
std::string composeUserAgent(std::string_view defaultAgent, const AppFlavor& flavor,
                             const std::vector<std::string>& associatedDomains, std::string_view siteHost);
std::string practiceWebsiteLink(std::string_view siteHost);

// Components 0 to 255, opaque.
inline constexpr Colour launchBackgroundLight{109, 155, 196};
inline constexpr Colour launchBackgroundDark{16, 26, 44};
// As fractions 0 to 1.
Colour launchBackground(bool dark);

}  // namespace qlm
