// Calls into features that come later; each does nothing until its feature fills it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::updateCaptureHold() {
  if (hooks_.updateCaptureHold) hooks_.updateCaptureHold();
}

void AppDelegate::deliverReminderOpen(const std::string& path) {
  if (hooks_.deliverReminderOpen) hooks_.deliverReminderOpen(path);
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

void AppDelegate::applicationShouldTerminate(Once<bool> reply) {
  // FIXME(feature): the capture feature asks before quitting a running visit.
  reply(true);
}

void AppDelegate::willPresentNotification(const NotificationRequest&, Once<NotificationPresentation> done) {
  done(NotificationPresentation{});
}

void AppDelegate::didReceiveNotificationResponse(const NotificationResponse&, Once<> done) {
  // FIXME(feature): the reminders and the admin alerts handle their clicks here.
  done();
}

}  // namespace qlm
