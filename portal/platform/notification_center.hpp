#pragma once
// The system's local notifications. Completions may come on any thread:
// callers move to the main queue before they touch app state.
#include "portal/platform/once.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qlm {

enum class NotificationAuthorization { notDetermined = 0, denied = 1, authorized = 2, provisional = 3 };

struct NotificationContent {
  std::string title;
  std::string body;
  bool sound = true;
  // The one userInfo entry ("kind" or "alertKind").
  std::string userInfoKey;
  std::string userInfoValue;
  std::string threadIdentifier;
};

struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  // Seconds from now, not repeating; none shows it now.
  std::optional<double> triggerSeconds;
  // Requests with the same non-empty key share one shown notification: a
  // later one replaces the shown one in place (or the one still being shown).
  std::string replaceKey;
};

struct NotificationError {
  std::string domain;
  long code = 0;
};

struct NotificationPresentation {
  bool sound = true;
  bool list = true;
  bool banner = true;
};

struct NotificationResponse {
  bool isDefaultAction = true;
  std::string requestIdentifier;
  std::string userInfoKey;
  std::string userInfoValue;
};

// Called on the main thread, also for a click that launched the app.
class NotificationCenterDelegate {
 public:
  virtual ~NotificationCenterDelegate() = default;
  virtual void willPresentNotification(const NotificationRequest& request, Once<NotificationPresentation> done) = 0;
  virtual void didReceiveNotificationResponse(const NotificationResponse& response, Once<> done) = 0;
};

class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // At launch, before it finishes, when the flavor has reminders or admin alerts.
  virtual void setDelegate(std::weak_ptr<NotificationCenterDelegate> delegate) = 0;
  virtual void getAuthorization(Once<NotificationAuthorization> done) = 0;
  // Alert and sound; callers read the authorization again afterwards.
  virtual void requestAuthorization(Once<> done) = 0;
  virtual void add(const NotificationRequest& request, Once<std::optional<NotificationError>> done) = 0;
  virtual void removeAllPendingRequests() = 0;
  virtual void removeAllDeliveredNotifications() = 0;
  // Opens the desktop's notification settings for the app; false when there are none to open.
  virtual bool openNotificationSettings() = 0;
};

}  // namespace qlm
