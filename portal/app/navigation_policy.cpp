// What each navigation of the main page and the child pages may do: the main
// window shows only the practice's own pages; the rest goes to the system,
// a child window, a download, or nowhere.
#include "portal/app/app_delegate.hpp"
#include "portal/navigation/handoff_limit.hpp"
#include "portal/navigation/window_target.hpp"

#include <chrono>

namespace qlm {

namespace {

// An address without a scheme gives an empty string, which equals none of the scheme names
// compared here.
std::string lowerScheme(const Url& url) { return asciiLowercase(url.scheme().value_or("")); }

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The absolute string in lower case, cut before the first "?" or "#".
std::string documentAddress(const Url& url) {
  // "about:blank#top" becomes "about:blank". With neither mark present, find_first_of returns npos
  // and substr keeps the whole text.
  auto text = asciiLowercase(url.absoluteString());
  return text.substr(0, text.find_first_of("?#"));
}

}  // namespace

// The tests run from narrow to general: no address, a subframe, the offline page, then downloads
// and blobs, and last navigationRules. Each path answers the decision once, so a new branch must
// return after answering.
void AppDelegate::decidePolicyForAction(const std::shared_ptr<WebView>& page, const NavigationAction& action,
                                        PolicyDecision decision) {
  if (!action.url) return decision(NavigationPolicy::cancel);
  const Url& url = *action.url;
  const bool clicked = action.navigationType == NavigationType::linkActivated;
  // Only an existing frame that is not the main one follows the subframe rules. A request without
  // a target frame goes on to the rules for whole pages.
  if (action.targetFrame && !action.targetFrame->isMainFrame) return decision(subframePolicy(url, clicked));
  if (isOfflinePage(url)) return decision(NavigationPolicy::allow);

  const auto target = windowTarget(url, values_.practiceOrigin, values_.appFlavor);
  const bool isBlob = lowerScheme(url) == "blob";
  switch (downloadDecision(target, isBlob, action.shouldPerformDownload)) {
    case DownloadDecision::download: return decision(NavigationPolicy::download);
    case DownloadDecision::refuse: return decision(NavigationPolicy::cancel);
    case DownloadDecision::showInApp:
      // A child window may show the blob itself, and a request without a target frame does not
      // replace the main page, so neither needs the detour below.
      if (isChildWindow(*page) || !action.targetFrame) return decision(NavigationPolicy::allow);
      // The main window would navigate to the blob: the page opens it again
      // as a new window instead, which becomes a child window.
      decision(NavigationPolicy::cancel);
      // The address travels as a named argument, so nothing in it can become part of the script.
      page->callAsyncJavaScript("window.open(address, \"_blank\");", {{"address", url.absoluteString()}});
      return;
    case DownloadDecision::navigationRule:
      return decision(navigationRules(page, url, clicked, action.redecidedWithoutGesture));
  }
}

// Besides returning a policy this may open the address in the system, close a child or load the
// home page, so it must run once per navigation. Whatever is handed to the system is still
// cancelled in the page.
NavigationPolicy AppDelegate::navigationRules(const std::shared_ptr<WebView>& page, const Url& url, bool clicked,
                                              bool unasked) {
  const auto& practice = values_.practiceOrigin;
  const auto& flavor = values_.appFlavor;
  if (isChildWindow(*page) && childWindowShows(windowTarget(url, practice, flavor))) return NavigationPolicy::allow;

  const auto scheme = url.scheme();
  if (scheme && !isWebScheme(asciiLowercase(*scheme))) {
    // mayHandOff stands last because it records the time of an unasked handoff. Tested earlier, an
    // address that is then held back by the lock would use up the wait for the next one.
    if (isHandoff(url) && handsToSystem(WindowTarget::handoff, isLocked()) && mayHandOff(unasked)) openInSystem(url);
    closeChildIfEmpty(page, clicked);
    return NavigationPolicy::cancel;
  }

  const auto origin = MediaCaptureOrigin::fromUrl(url);
  // Being on the practice's origin is the wider test: a page can have that origin and still not be
  // one of the app's own pages, which is the case handled next.
  const bool onPractice = origin && *origin == practice;
  const bool ownPage = isOwnPage(url, practice, flavor);
  if (auto current = page->url(); current && isOfflinePage(*current) && onPractice && !ownPage) {
    // From the offline page, "try again" on any practice page means the home page.
    loadHome(*page);
    return NavigationPolicy::cancel;
  }
  if (ownPage) return NavigationPolicy::allow;

  // What is left is a web address outside the app's own pages. As above, mayHandOff comes last so
  // that only a handoff that really follows is recorded.
  if (handsToSystem(windowTarget(url, practice, flavor), isLocked()) && mayHandOff(unasked)) openInSystem(url);
  closeChildIfEmpty(page, clicked);
  return NavigationPolicy::cancel;
}

// A handoff the user asked for passes without touching the stored time. An unasked one is measured
// against the last unasked one let through; a refused attempt leaves that time alone and so does
// not lengthen the wait.
bool AppDelegate::mayHandOff(bool unasked) {
  if (!unasked) return true;
  const auto nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform_.clock().now().time_since_epoch()).count();
  if (!unaskedHandoffAllowed(lastUnaskedHandoffMs_, nowMs)) {
    log("[qlm] address not handed to the system (no user gesture, too soon after the last)");
    return false;
  }
  lastUnaskedHandoffMs_ = nowMs;
  return true;
}

// Web, data and blob content loads inside the frame, as do the two about: documents with any query
// or fragment. Other addresses need a click before they can reach the system, so a frame cannot
// open another app by loading alone, and the frame itself stays where it is. Because of the click,
// mayHandOff is not asked.
NavigationPolicy AppDelegate::subframePolicy(const Url& url, bool clicked) {
  const auto scheme = lowerScheme(url);
  if (isWebScheme(scheme) || scheme == "data" || scheme == "blob") return NavigationPolicy::allow;
  const auto document = documentAddress(url);
  if (document == "about:blank" || document == "about:srcdoc") return NavigationPolicy::allow;
  if (!clicked) return NavigationPolicy::cancel;
  if (isHandoff(url) && handsToSystem(WindowTarget::handoff, isLocked())) openInSystem(url);
  return NavigationPolicy::cancel;
}

void AppDelegate::decidePolicyForResponse(const std::shared_ptr<WebView>&, const NavigationResponse& response,
                                          PolicyDecision decision) {
  // A response without an address is judged as a blank target.
  const auto target =
      response.url ? windowTarget(*response.url, values_.practiceOrigin, values_.appFlavor) : WindowTarget::blank;
  switch (responseDecision(target, response.isForMainFrame, response.canShowMimeType)) {
    case ResponseDecision::show: return decision(NavigationPolicy::allow);
    case ResponseDecision::download: return decision(NavigationPolicy::download);
    case ResponseDecision::refuse: return decision(NavigationPolicy::cancel);
  }
}

void AppDelegate::navigationDidBecomeDownload(const std::shared_ptr<WebView>&,
                                              const std::shared_ptr<Download>& download) {
  // The download receives a weak pointer and so does not keep the delegate alive.
  download->setDelegate(weak_from_this());
}

}  // namespace qlm
