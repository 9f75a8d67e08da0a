/*
 * Decides where an address may go when the Doxy pane, its sign-in window or a page wanting a new
 * window asks for it. The main frame is held to rooms and the listed sign-in hosts, with other web
 * addresses sent to the browser; sub-frames get a wider rule. The sign-in window has looser rules
 * of its own and falls back to the pane's. Two further checks follow a sign-in as it leaves Doxy
 * and comes back.
 */
#include "portal/doxy/doxy_pane_navigation.hpp"

#include "portal/capture/media_capture_policy.hpp"
#include "portal/navigation/window_target.hpp"

namespace qlm {
namespace {

using enum DoxyPaneNavigation;

std::string lowerScheme(const Url& url) { return asciiLowercase(url.scheme().value_or("")); }

// The absolute string in lower case, cut before the first "?" or "#".
std::string documentAddress(const Url& url) {
  // Makes "about:blank#x" compare equal to "about:blank"; without a "?" or "#" the whole text is
  // kept.
  std::string text = asciiLowercase(url.absoluteString());
  return text.substr(0, text.find_first_of("?#"));
}

bool isRoom(const Url& url, std::string_view doxyDomain) {
  auto origin = MediaCaptureOrigin::fromUrl(url);
  return origin && isVideoVisitRoom(*origin, doxyDomain);
}

DoxyPaneNavigation mainFrameNavigation(const Url& url, const DoxyPaneSites& sites) {
  const std::string scheme = lowerScheme(url);
  if (scheme == "about") return isBlankDocument(url) ? allow : refuse;
  if (scheme != "http" && scheme != "https") return refuse;
  auto origin = MediaCaptureOrigin::fromUrl(url);
  // A web address without an origin, such as one whose port overflows, is refused here and not
  // passed on to the browser.
  if (!origin) return refuse;
  if (isVideoVisitRoom(*origin, sites.doxyDomain)) return allow;
  if (isGoogleSignIn(*origin, sites)) return allow;
  return openInBrowser;
}

DoxyPaneNavigation subFrameNavigation(const Url& url) {
  const std::string scheme = lowerScheme(url);
  // Embedded content may come from any web host, unlike the main frame; among about: addresses
  // only blank and srcdoc documents pass.
  if (scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob") return allow;
  const std::string address = documentAddress(url);
  return address == "about:blank" || address == "about:srcdoc" ? allow : refuse;
}

}  // namespace

bool isGoogleSignIn(const MediaCaptureOrigin& origin, const DoxyPaneSites& sites) {
  if (origin.scheme != "https" || origin.port != 0 || origin.host.empty()) return false;
  for (const auto& host : sites.googleSignInHosts) {
    // The origin's host is already in lower case, so the configured one is folded to match.
    if (asciiLowercase(host) == origin.host) return true;
  }
  return false;
}

DoxyPaneNavigation doxyPaneNavigation(const std::optional<Url>& url, bool mainFrame, const DoxyPaneSites& sites) {
  if (!url) return refuse;
  return mainFrame ? mainFrameNavigation(*url, sites) : subFrameNavigation(*url);
}

DoxyPaneNavigation doxySignInWindowNavigation(const std::optional<Url>& url, bool mainFrame,
                                              const std::optional<MediaCaptureOrigin>& practice,
                                              const DoxyPaneSites& sites) {
  if (mainFrame && url) {
    if (auto origin = MediaCaptureOrigin::fromUrl(*url)) {
      if (isVideoVisitRoom(*origin, sites.doxyDomain)) return allow;
      // Has to come before the general https rule below, which would otherwise let the practice's
      // own pages load in the sign-in window.
      if (practice && *origin == *practice) return openInBrowser;
      // Sign-in may pass through any identity provider.
      if (origin->scheme == "https" && origin->port == 0) return allow;
      // Plain http and other ports end up here, and the pane's rule sends them to the browser.
      return doxyPaneNavigation(url, true, sites);
    }
  }
  return doxyPaneNavigation(url, mainFrame, sites);
}

DoxyPaneNavigation doxyPaneNewWindow(const std::optional<Url>& url, const MediaCaptureOrigin& opener,
                                     bool fromSignInWindow, const std::optional<MediaCaptureOrigin>& practice,
                                     const DoxyPaneSites& sites) {
  // The opener is checked before the address, so even an empty window is refused to a page that is
  // neither a room nor a sign-in host, unless the sign-in window asks.
  if (!fromSignInWindow && !isVideoVisitRoom(opener, sites.doxyDomain) && !isGoogleSignIn(opener, sites)) {
    return refuse;
  }
  if (!url || url->absoluteString().empty()) return allow;  // a window the page fills itself
  if (fromSignInWindow && MediaCaptureOrigin::fromUrl(*url)) {
    // A room opened from the sign-in window goes to the pane; the call below would answer allow
    // and give it a window.
    if (isRoom(*url, sites.doxyDomain)) return loadInPane;
    return doxySignInWindowNavigation(url, true, practice, sites);
  }
  return doxyPaneNavigation(url, true, sites);
}

bool doxySignInLeftDoxy(const std::optional<Url>& url, std::string_view doxyDomain) {
  if (!url) return false;
  auto origin = MediaCaptureOrigin::fromUrl(*url);
  // An about:blank step during sign-in does not count as having left.
  if (!origin || (origin->scheme != "https" && origin->scheme != "http")) return false;
  return !isVideoVisitRoom(*origin, doxyDomain);
}

bool doxySignInHandedBack(const std::optional<Url>& url, bool awayFromDoxy, std::string_view doxyDomain) {
  // Needs an earlier departure, since a sign-in window still showing a room at the start would
  // otherwise count as finished.
  return awayFromDoxy && url && isRoom(*url, doxyDomain);
}

bool doxyPaneSurvives(std::optional<std::string_view> currentPath, bool onPractice, std::string_view homePath) {
  return showsSignedInAppPage(currentPath, onPractice, homePath);
}

}  // namespace qlm
