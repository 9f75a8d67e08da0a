#pragma once
// What every address the page opens, follows, downloads or shows is, and
// what the app does with it. Pure: no state, nothing but URL parsing.
#include "portal/core/app_flavor.hpp"
#include "portal/core/geometry.hpp"
#include "portal/core/media_capture_origin.hpp"
#include "portal/core/url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

enum class WindowTarget { blank, appPage, practiceBlob, practiceSite, web, handoff, unsupported };

enum class WindowDecision { openInApp, openInSystem, refuse };

enum class DownloadDecision { download, showInApp, refuse, navigationRule };

enum class ResponseDecision { show, download, refuse };

// Schemes that belong to the mail, phone and messages apps (lower case).
inline constexpr std::array<std::string_view, 3> handoffSchemes{"mailto", "tel", "sms"};

inline constexpr Size childWindowDefaultSize{1000, 800};
inline constexpr Size childWindowMinimumSize{420, 360};

WindowTarget windowTarget(const std::optional<Url>& url, const MediaCaptureOrigin& practice, const AppFlavor& flavor);

// "about:blank" in any letter case, with any query or fragment.
bool isBlankDocument(const Url& url);
bool isHandoff(const Url& url);
// Nothing leaves the app while it is locked.
bool handsToSystem(WindowTarget target, bool locked);

WindowDecision newWindowDecision(WindowTarget target, bool openerIsPractice, bool clicked, bool locked);

// A child window may show a blank document or a blob of the practice's page.
bool childWindowShows(WindowTarget target);
// An empty child window that a script pointed elsewhere closes; a click never closes it.
bool childWindowCloses(std::optional<WindowTarget> showing, bool clicked);
Size childWindowSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight, double screenWidth,
                     double screenHeight);

DownloadDecision downloadDecision(WindowTarget target, bool isBlob, bool shouldDownload);
ResponseDecision responseDecision(WindowTarget target, bool mainFrame, bool canShow);

// A child window's title, so that windows can be told apart: its page's
// title, or the app's name while the page has none and while the app is
// locked (a title shows outside the cover, on the desktop's window list).
std::string childWindowTitle(const std::optional<std::string>& pageTitle, bool locked, std::string_view appName);

// On the home path or below it, on the practice's origin: a signed-in page.
bool showsSignedInAppPage(std::optional<std::string_view> currentPath, bool onPractice, std::string_view homePath);

}  // namespace qlm
