#include "portal/navigation/window_target.hpp"

#include <algorithm>
#include <cmath>

namespace qlm {

namespace {

constexpr std::string_view blankDocument = "about:blank";
constexpr std::string_view blobPrefix = "blob:";

WindowTarget blobTarget(const Url& url, const MediaCaptureOrigin& practice) {
  const std::string text = url.absoluteString();
  auto inner = Url::parse(std::string_view(text).substr(std::min(text.size(), blobPrefix.size())));
  if (!inner) return WindowTarget::unsupported;
  auto origin = MediaCaptureOrigin::fromUrl(*inner);
  return origin && *origin == practice ? WindowTarget::practiceBlob : WindowTarget::unsupported;
}

WindowTarget httpTarget(const Url& url, const MediaCaptureOrigin& practice, const AppFlavor& flavor) {
  auto origin = MediaCaptureOrigin::fromUrl(url);
  if (!origin || *origin != practice) return WindowTarget::web;
  return flavor.showsPage(url.percentEncodedPath()) ? WindowTarget::appPage : WindowTarget::practiceSite;
}

// wanted, raised to the minimum, capped by a usable screen size.
double childWindowDimension(std::optional<double> requested, double fallback, double minimum, double screen) {
  const double wanted = requested && std::isfinite(*requested) && *requested > 0 ? *requested : fallback;
  const double atLeast = std::max(wanted, minimum);
  return std::isfinite(screen) && screen > 0 ? std::min(atLeast, screen) : atLeast;
}

}  // namespace

WindowTarget windowTarget(const std::optional<Url>& url, const MediaCaptureOrigin& practice, const AppFlavor& flavor) {
  if (!url || url->absoluteString().empty()) return WindowTarget::blank;
  const std::string scheme = asciiLowercase(url->scheme().value_or(""));
  if (scheme == "about") return isBlankDocument(*url) ? WindowTarget::blank : WindowTarget::unsupported;
  if (scheme == "blob") return blobTarget(*url, practice);
  if (scheme == "http" || scheme == "https") return httpTarget(*url, practice, flavor);
  return isHandoff(*url) ? WindowTarget::handoff : WindowTarget::unsupported;
}

bool isBlankDocument(const Url& url) {
  const std::string text = asciiLowercase(url.absoluteString());
  return std::string_view(text).substr(0, text.find_first_of("?#")) == blankDocument;
}

bool isHandoff(const Url& url) {
  auto scheme = url.scheme();
  if (!scheme) return false;
  const std::string lower = asciiLowercase(*scheme);
  return std::find(handoffSchemes.begin(), handoffSchemes.end(), lower) != handoffSchemes.end();
}

bool handsToSystem(WindowTarget target, bool locked) {
  if (locked) return false;
  return target == WindowTarget::practiceSite || target == WindowTarget::web || target == WindowTarget::handoff;
}

WindowDecision newWindowDecision(WindowTarget target, bool openerIsPractice, bool clicked, bool locked) {
  if (locked || target == WindowTarget::unsupported) return WindowDecision::refuse;
  const bool inApp =
      target == WindowTarget::blank || target == WindowTarget::appPage || target == WindowTarget::practiceBlob;
  if (openerIsPractice) return inApp ? WindowDecision::openInApp : WindowDecision::openInSystem;
  if (!clicked) return WindowDecision::refuse;
  // Another origin may send the user to the practice's pages, but only in the browser.
  if (target == WindowTarget::blank || target == WindowTarget::practiceBlob) return WindowDecision::refuse;
  return WindowDecision::openInSystem;
}

bool childWindowShows(WindowTarget target) {
  return target == WindowTarget::blank || target == WindowTarget::practiceBlob;
}

bool childWindowCloses(std::optional<WindowTarget> showing, bool clicked) {
  return !clicked && (!showing || *showing == WindowTarget::blank);
}

Size childWindowSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight, double screenWidth,
                     double screenHeight) {
  return {childWindowDimension(requestedWidth, childWindowDefaultSize.width, childWindowMinimumSize.width, screenWidth),
          childWindowDimension(requestedHeight, childWindowDefaultSize.height, childWindowMinimumSize.height,
                               screenHeight)};
}

DownloadDecision downloadDecision(WindowTarget target, bool isBlob, bool shouldDownload) {
  switch (target) {
    case WindowTarget::appPage:
    case WindowTarget::practiceSite:
      return shouldDownload ? DownloadDecision::download : DownloadDecision::navigationRule;
    case WindowTarget::practiceBlob: return shouldDownload ? DownloadDecision::download : DownloadDecision::showInApp;
    case WindowTarget::blank:
    case WindowTarget::web:
    case WindowTarget::handoff:
    case WindowTarget::unsupported: break;
  }
  // A blob that is not the practice's own is never shown or saved.
  return isBlob ? DownloadDecision::refuse : DownloadDecision::navigationRule;
}

ResponseDecision responseDecision(WindowTarget target, bool mainFrame, bool canShow) {
  if (canShow) return ResponseDecision::show;
  const bool practice =
      target == WindowTarget::appPage || target == WindowTarget::practiceBlob || target == WindowTarget::practiceSite;
  return practice && mainFrame ? ResponseDecision::download : ResponseDecision::refuse;
}

bool showsSignedInAppPage(std::optional<std::string_view> currentPath, bool onPractice, std::string_view homePath) {
  if (!currentPath || !onPractice) return false;
  const std::string_view path = *currentPath;
  if (path == homePath) return true;
  return path.size() > homePath.size() && path.starts_with(homePath) && path[homePath.size()] == '/';
}

std::string childWindowTitle(const std::optional<std::string>& pageTitle, bool locked, std::string_view appName) {
  if (locked || !pageTitle) return std::string(appName);
  const auto first = pageTitle->find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return std::string(appName);
  const auto last = pageTitle->find_last_not_of(" \t\n\r");
  return pageTitle->substr(first, last - first + 1);
}

}  // namespace qlm
