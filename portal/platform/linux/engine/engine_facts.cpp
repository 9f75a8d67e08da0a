#include "portal/platform/linux/engine/engine_facts.hpp"

namespace qlm::gtk {

UnknownFrameRoute unknownFrameRoute(const UnknownFrameFacts& facts) {
  // The app's own loads are the main frame's. A click or a gesture may be an
  // iframe's as well (a link in a frame, a frame made by a page's click
  // handler): with no link note naming its frame it takes the frame rules,
  // and the main frame's rules decide again at its response, its commit or
  // its failure should it turn out to be the main frame's.
  if (facts.appLoad) return UnknownFrameRoute::asMainFrame;
  // An empty window or a first load has no frames of its own yet.
  if (!facts.showsDocument) return UnknownFrameRoute::asMainFrame;
  return UnknownFrameRoute::asSubframe;
}

LoadError loadErrorFromEngine(std::string_view domain, long code, bool timedOut) {
  const bool cancelled = (domain == "WebKitNetworkError" && code == 302) ||
                         (domain == "WebKitDownloadError" && code == 400) ||
                         (domain == "g-io-error-quark" && code == 19);
  if (cancelled) return {std::string(urlErrorDomain), timedOut ? urlErrorTimedOut : urlErrorCancelled};
  if (domain == "WebKitPolicyError" && code == 102) return {std::string(webKitErrorDomain), 102};
  if (domain == "WebKitPluginError" && code == 204) return {std::string(webKitErrorDomain), 204};
  return {std::string(domain), code};
}

FrameInfo unknownRequestingFrame() { return FrameInfo{false, SecurityOrigin{}}; }

}  // namespace qlm::gtk
