// Closing the main window or quitting while a camera or microphone is on
// asks first, in a sheet on the main window; a quit waits for its answer.
#include "portal/app/app_delegate.hpp"

namespace qlm {

std::pair<CaptureState, CaptureState> AppDelegate::visitCapture() const {
  CaptureState camera = webView ? webView->cameraCaptureState() : CaptureState::none;
  CaptureState microphone = webView ? webView->microphoneCaptureState() : CaptureState::none;
  if (auto pane = doxyPane ? doxyPane->page() : nullptr) {
    camera = strongerCapture(camera, pane->cameraCaptureState());
    microphone = strongerCapture(microphone, pane->microphoneCaptureState());
  }
  return {camera, microphone};
}

CaptureLeave AppDelegate::captureLeaveNow() const {
  const auto [camera, microphone] = visitCapture();
  return captureLeave(isLocked(), window && window->hasAttachedSheet(), camera, microphone);
}

void AppDelegate::askBeforeLeavingDuringCapture(MainWindowClose close, bool quitting, Once<bool> termination) {
  const auto question = captureLeaveQuestion(close, values_.appFlavor);
  AlertSpec alert{std::string(question.title),
                  std::string(question.detail),
                  {std::string(question.confirm), std::string(question.cancel)},
                  std::nullopt};
  // The quit's answer travels with the sheet: it is given even when the delegate is gone.
  window->presentAlertSheet(alert, Once<AlertResponse>(
                                       [weak = weak_from_this(), close, quitting,
                                        termination = std::move(termination)](AlertResponse response) mutable {
                                         const bool confirmed = response.code == alertFirstButtonReturn;
                                         auto self = weak.lock();
                                         if (quitting) {
                                           if (self) self->captureLeaveConfirmed = confirmed;
                                           termination(confirmed);
                                           return;
                                         }
                                         if (!self || !confirmed) return;
                                         if (close != MainWindowClose::quit)
                                           return self->platform_.application().hide();
                                         self->captureLeaveConfirmed = true;
                                         self->window->close();  // closing the main window quits
                                       },
                                       AlertResponse{}));
}

bool AppDelegate::windowShouldClose(Window& closing) {
  if (&closing != window.get()) return true;
  const auto close = mainWindowClose(appSettings);
  switch (captureLeaveNow()) {
    case CaptureLeave::proceed:
      if (close == MainWindowClose::quit) return true;
      platform_.application().hide();
      return false;
    case CaptureLeave::ask: askBeforeLeavingDuringCapture(close, false); return false;
    case CaptureLeave::wait: return false;
  }
  return false;
}

void AppDelegate::applicationShouldTerminate(Once<bool> reply) {
  if (captureLeaveConfirmed || !window || !webView) return reply(true);
  auto& app = platform_.application();
  if (captureLeaveNow() == CaptureLeave::ask) {
    // The question shows on a window the user can see.
    app.unhide();
    if (window->isMiniaturized()) window->deminiaturize();
    window->makeKeyAndOrderFront();
    app.activate();
  }
  switch (captureLeaveNow()) {
    case CaptureLeave::proceed: return reply(true);
    case CaptureLeave::wait: return reply(false);
    case CaptureLeave::ask:
      // Quitting always uses the quit texts, whatever the close setting.
      return askBeforeLeavingDuringCapture(MainWindowClose::quit, true, std::move(reply));
  }
}

}  // namespace qlm
