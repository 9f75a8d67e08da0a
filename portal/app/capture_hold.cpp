// Camera and microphone while the app or the screen is locked: what is live
// is muted, and exactly what the app muted is turned back on afterwards.
#include "portal/app/app_delegate.hpp"

namespace qlm {

namespace {
// One pass for one view; the hold afterwards.
CaptureHold holdPass(WebView& page, bool held, const CaptureHold& hold) {
  const auto pass = captureHoldPass(held, hold, page.cameraCaptureState(), page.microphoneCaptureState());
  if (pass.mute.camera) page.setCameraCaptureState(CaptureState::muted);
  if (pass.mute.microphone) page.setMicrophoneCaptureState(CaptureState::muted);
  if (pass.restore.camera) page.setCameraCaptureState(CaptureState::active);
  if (pass.restore.microphone) page.setMicrophoneCaptureState(CaptureState::active);
  return pass.hold;
}
}  // namespace

void AppDelegate::updateCaptureHold() {
  if (values_.appFlavor.holdsCaptureAtLock) {
    const bool held = captureShouldBeHeld(isLocked(), screenLocked);
    if (webView) captureHold = holdPass(*webView, held, captureHold);
    auto pane = doxyPane ? doxyPane->page() : nullptr;
    doxyCaptureHold = pane ? holdPass(*pane, held, doxyCaptureHold) : CaptureHold::nothing();
  }
  if (hooks_.updateCaptureHold) hooks_.updateCaptureHold();
  updateLogoutInhibitor();
}

// A device the page starts (or turns on again) while the hold applies is
// muted at once, like one that was live at the lock.
void AppDelegate::webViewCaptureStateDidChange(const std::shared_ptr<WebView>& page) {
  if (page == webView) updateCaptureHold();
}

// While a call runs, a log-out asks first, with the words of the quit question.
void AppDelegate::updateLogoutInhibitor() {
  std::optional<std::string> reason;
  const auto [camera, microphone] = visitCapture();
  if (closeAsksFirst(camera, microphone)) {
    reason = std::string(captureLeaveQuestion(MainWindowClose::quit, values_.appFlavor).detail);
  }
  if (reason == logoutInhibitor_) return;
  logoutInhibitor_ = reason;
  platform_.application().setLogoutInhibitor(reason);
}

}  // namespace qlm
