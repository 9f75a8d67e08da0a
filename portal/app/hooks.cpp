// Calls into features that come later; each does nothing until its feature fills it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::refreshSettingsStatus() {
  if (hooks_.refreshSettingsStatus) hooks_.refreshSettingsStatus();
}

void AppDelegate::hidePaneForLoad() {
  if (hooks_.hidePaneForLoad) hooks_.hidePaneForLoad();
}

void AppDelegate::closePaneAfterLoad() {
  if (hooks_.closePaneAfterLoad) hooks_.closePaneAfterLoad();
}

void AppDelegate::orderOutSettingsWindow() {
  if (hooks_.orderOutSettingsWindow) hooks_.orderOutSettingsWindow();
}

void AppDelegate::setPaneLocked(bool locked) {
  if (hooks_.setPaneLocked) hooks_.setPaneLocked(locked);
}

void AppDelegate::placePane() {
  if (hooks_.placePane) hooks_.placePane();
}

}  // namespace qlm
