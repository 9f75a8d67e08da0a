// Calls into features that come later; each does nothing until its feature fills it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::deliverReminderOpen(const std::string& path) {
  if (hooks_.deliverReminderOpen) hooks_.deliverReminderOpen(path);
}

void AppDelegate::willPresentNotification(const NotificationRequest&, Once<NotificationPresentation> done) {
  done(NotificationPresentation{});
}

void AppDelegate::didReceiveNotificationResponse(const NotificationResponse&, Once<> done) {
  // Reminder and alert clicks are handled by their features once they land.
  done();
}

}  // namespace qlm
