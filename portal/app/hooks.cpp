// Calls into features that come later; each does nothing until its feature fills it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::updateCaptureHold() {
  if (hooks_.updateCaptureHold) hooks_.updateCaptureHold();
}

void AppDelegate::refreshSettingsStatus() {
  if (hooks_.refreshSettingsStatus) hooks_.refreshSettingsStatus();
}

void AppDelegate::applicationShouldTerminate(Once<bool> reply) {
  // The question before quitting a running visit comes with the capture feature.
  reply(true);
}

}  // namespace qlm
