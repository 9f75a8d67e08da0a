#include "portal/platform/linux/gtk/engine_facts.hpp"

namespace qlm::gtk {

UnknownFrameRoute unknownFrameRoute(const UnknownFrameFacts& facts) {
  // What the user or the app started is the main frame's in practice, and the
  // main frame's rules are the stricter ones for anything they would allow.
  if (facts.appLoad || facts.clicked || facts.userGesture) return UnknownFrameRoute::asMainFrame;
  // An empty window or a first load has no frames of its own yet.
  if (!facts.showsDocument) return UnknownFrameRoute::asMainFrame;
  return UnknownFrameRoute::asSubframe;
}

LoadError loadErrorFromEngine(std::string_view domain, long code, bool timedOut) {
  const bool cancelled = (domain == "WebKitNetworkError" && code == 302) ||
                         (domain == "WebKitDownloadError" && code == 400) || (domain == "g-io-error-quark" && code == 19);
  if (cancelled) return {std::string(urlErrorDomain), timedOut ? urlErrorTimedOut : urlErrorCancelled};
  if (domain == "WebKitPolicyError" && code == 102) return {std::string(webKitErrorDomain), 102};
  if (domain == "WebKitPluginError" && code == 204) return {std::string(webKitErrorDomain), 204};
  return {std::string(domain), code};
}

FrameInfo unknownRequestingFrame() { return FrameInfo{false, SecurityOrigin{}}; }

}  // namespace qlm::gtk
