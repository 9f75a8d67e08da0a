#pragma once
// What the Doxy pane, its sign-in pop-ups and the windows they ask for may
// navigate to: Doxy rooms stay, sign-in may pass through, the rest goes to
// the browser or nowhere.
#include "portal/core/media_capture_origin.hpp"
#include "portal/core/url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

enum class DoxyPaneNavigation { allow, openInBrowser, refuse, loadInPane };

// The build's Doxy domain and its two account sign-in hosts.
struct DoxyPaneSites {
  std::string doxyDomain;
  std::array<std::string, 2> googleSignInHosts;
};

// https, default port, one of the two sign-in hosts (compared in lower case).
bool isGoogleSignIn(const MediaCaptureOrigin& origin, const DoxyPaneSites& sites);

DoxyPaneNavigation doxyPaneNavigation(const std::optional<Url>& url, bool mainFrame, const DoxyPaneSites& sites);
// A sign-in pop-up may pass through any HTTPS page; the practice's own pages go to the browser.
DoxyPaneNavigation doxySignInWindowNavigation(const std::optional<Url>& url, bool mainFrame,
                                              const std::optional<MediaCaptureOrigin>& practice,
                                              const DoxyPaneSites& sites);
// `opener` is the asking frame's origin; outside a pop-up it must be a room or sign-in.
DoxyPaneNavigation doxyPaneNewWindow(const std::optional<Url>& url, const MediaCaptureOrigin& opener,
                                     bool fromSignInWindow, const std::optional<MediaCaptureOrigin>& practice,
                                     const DoxyPaneSites& sites);

// The pop-up went to another web site (the sign-in provider).
bool doxySignInLeftDoxy(const std::optional<Url>& url, std::string_view doxyDomain);
// A pop-up that had left Doxy is back on a room: the sign-in is done.
bool doxySignInHandedBack(const std::optional<Url>& url, bool awayFromDoxy, std::string_view doxyDomain);

// The console still shows its signed-in pages on the practice's origin.
bool doxyPaneSurvives(std::optional<std::string_view> currentPath, bool onPractice, std::string_view homePath);

}  // namespace qlm
