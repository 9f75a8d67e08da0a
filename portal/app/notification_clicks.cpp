// The notification center's two callbacks: how a notification shows while
// the app is in front, and what a click on a reminder or an alert opens,
// kept for later while the app is locked or has no window yet.
#include "portal/alerts/admin_alert_notification.hpp"
#include "portal/app/app_delegate.hpp"
#include "portal/reminders/reminder_constants.hpp"
#include "portal/reminders/reminder_notification.hpp"

namespace qlm {

namespace {
std::optional<std::string_view> userInfo(const NotificationResponse& response, std::string_view key) {
  if (response.userInfoKey != key) return std::nullopt;
  return std::string_view(response.userInfoValue);
}
}  // namespace

void AppDelegate::willPresentNotification(const NotificationRequest&, Once<NotificationPresentation> done) {
  done(NotificationPresentation{true, true, true});
}

void AppDelegate::didReceiveNotificationResponse(const NotificationResponse& response, Once<> done) {
  // Called on the main thread: handled at once, so that a click that started
  // the app is pending before the first page is chosen.
  if (!handleAdminAlertResponse(response)) handleReminderResponse(response);
  done();
}

bool AppDelegate::bringMainWindowForward() {
  if (!window || !webView) return false;
  platform_.application().activate();
  if (window->isMiniaturized()) window->deminiaturize();
  window->makeKeyAndOrderFront();
  return true;
}

bool AppDelegate::handleAdminAlertResponse(const NotificationResponse& response) {
  if (!values_.appFlavor.adminAlerts) return false;
  const auto kind = adminAlertKind(response.requestIdentifier, userInfo(response, adminAlertUserInfoKindKey));
  if (!kind) return false;
  if (!response.isDefaultAction) return true;
  auto place = adminAlertPlace(*kind);
  if (bringMainWindowForward() && !isLocked()) {
    deliverPagePlace(place.target, place.path);
    return true;
  }
  pendingAlertPlace = std::move(place);
  return true;
}

void AppDelegate::handleReminderResponse(const NotificationResponse& response) {
  if (!values_.appFlavor.reminders || !response.isDefaultAction) return;
  const auto kind = reminderKind(response.requestIdentifier, userInfo(response, reminderUserInfoKindKey));
  if (!kind) return;
  std::string path(reminderContent(*kind).path);
  if (bringMainWindowForward() && !isLocked()) {
    deliverReminderOpen(path);
    return;
  }
  pendingReminderPath = std::move(path);
}

}  // namespace qlm
