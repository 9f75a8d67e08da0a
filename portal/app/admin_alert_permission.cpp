// The admin alerts' notification permission as the settings window reads and
// asks for it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

// Reads the notification permission, requests it, and decides when a request is due. Answers from
// the notification center are posted to the main queue before they touch the delegate, which is
// held weakly, so an answer that outlives it does nothing.
void AppDelegate::currentAdminAlertPermission(UniqueFunction<void(AdminAlertPermission)> done) {
  MainQueue& queue = platform_.mainQueue();
  auto answer = std::make_shared<UniqueFunction<void(AdminAlertPermission)>>(std::move(done));
  platform_.notificationCenter().getAuthorization(Once<NotificationAuthorization>(
      [&queue, answer](NotificationAuthorization status) {
        queue.post([answer, status] { (*answer)(adminAlertPermission(static_cast<std::int64_t>(status))); });
      },
      NotificationAuthorization::notDetermined));
}

void AppDelegate::askAdminAlertPermission() {
  MainQueue& queue = platform_.mainQueue();
  platform_.notificationCenter().requestAuthorization(Once<>([weak = weak_from_this(), &queue] {
    queue.post([weak] {
      if (auto self = weak.lock()) self->refreshSettingsStatus();
    });
  }));
}

void AppDelegate::askAdminAlertPermissionIfDue() {
  if (!values_.appFlavor.adminAlerts) return;
  currentAdminAlertPermission(weakly([](AppDelegate& self, AdminAlertPermission permission) {
    // Read when the permission answer arrives, not when the check began, so a lock or hide in
    // between still counts.
    const bool hidden = self.isLocked() || self.platform_.application().isHidden();
    if (!adminAlertShouldAsk(permission, !self.appSettings.adminAlerts.empty(), hidden, self.adminAlertAsked)) {
      return;
    }
    // Set before the request, so another check answered meanwhile already passes true to
    // adminAlertShouldAsk.
    self.adminAlertAsked = true;
    self.askAdminAlertPermission();
  }));
}

}  // namespace qlm
