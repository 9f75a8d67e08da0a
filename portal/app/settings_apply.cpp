// Making a changed settings record current: stored, and applied to the
// running app at once.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/dock_badge.hpp"

namespace qlm {

void AppDelegate::applySettings(const AppSettings& settings) {
  const AppSettings old = appSettings;
  const bool remindersTurnedOff = old.remindersShown && !settings.remindersShown;
  appSettings = settings;

  if (remindersTurnedOff && values_.appFlavor.reminders) {
    platform_.notificationCenter().removeAllPendingRequests();
    platform_.notificationCenter().removeAllDeliveredNotifications();
  }
  // One write for the whole record: every key of it at once.
  platform_.defaults().setValues(appSettingsRecord(settings));

  // An unchanged size keeps the zoom the user set with the View menu.
  if (old.textSizePercent != settings.textSizePercent) {
    if (webView) webView->setPageZoom(settings.pageZoom());
    placePane();
    for (const auto& child : childWindows) child.page->setPageZoom(settings.pageZoom());
  }
  platform_.dockTile().setBadgeLabel(dockBadgeLabel(lastBadgeCount, settings.dockBadge), lastBadgeCount);
  // The settings window shows the record the app uses, whoever changed it.
  if (settingsModel) settingsModel->settings = settings;
}

}  // namespace qlm
