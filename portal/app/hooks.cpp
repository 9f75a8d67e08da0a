// The steps features join through AppHooks; an empty hook does nothing.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::hidePaneForLoad() {
  if (hooks_.hidePaneForLoad) hooks_.hidePaneForLoad();
}

void AppDelegate::closePaneAfterLoad() {
  if (hooks_.closePaneAfterLoad) hooks_.closePaneAfterLoad();
}

void AppDelegate::orderOutSettingsWindow() {
  // The settings window shows what the lock hides; it goes before the cover,
  // and the About panel with it.
  if (settingsWindow) settingsWindow->orderOut();
  platform_.settingsWindows().orderOutAboutPanel();
  if (hooks_.orderOutSettingsWindow) hooks_.orderOutSettingsWindow();
}

void AppDelegate::setPaneLocked(bool locked) {
  if (hooks_.setPaneLocked) hooks_.setPaneLocked(locked);
}

void AppDelegate::placePane() {
  if (hooks_.placePane) hooks_.placePane();
}

}  // namespace qlm
