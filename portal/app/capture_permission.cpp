// Who may use the camera and microphone: asked of the capture rule with the
// top-level page's origin and the asking frame's, answered at once.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::requestMediaCapturePermission(const std::shared_ptr<WebView>&, const SecurityOrigin& origin,
                                                const FrameInfo& frame, MediaCaptureRequest type,
                                                Once<MediaCaptureDecision> decision) {
  decision(mediaCaptureDecision(type, mediaCaptureOrigin(origin), mediaCaptureOrigin(frame.securityOrigin),
                                values_.practiceOrigin, doxyDomain));
}

}  // namespace qlm
