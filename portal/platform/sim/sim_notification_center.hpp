#pragma once
// A notification center that a test drives: requests with a trigger wait on
// the simulated clock and show when the queue reaches their time; a test
// clicks what was shown, also a click that launched the app.
#include "portal/platform/notification_center.hpp"
#include "portal/platform/sim/sim_main_queue.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::sim {

class SimNotificationCenter : public NotificationCenter {
 public:
  explicit SimNotificationCenter(SimMainQueue& queue) : queue_(queue) {}

  void setDelegate(std::weak_ptr<NotificationCenterDelegate> value) override;
  void getAuthorization(Once<NotificationAuthorization> done) override { done(authorization); }
  void requestAuthorization(Once<> done) override;
  void add(const NotificationRequest& request, Once<std::optional<NotificationError>> done) override;
  void removeAllPendingRequests() override;
  void removeAllDeliveredNotifications() override;
  bool openNotificationSettings() override {
    ++settingsOpened;
    return true;
  }

  // Drivers.
  // The user clicks (or, with `defaultAction` false, dismisses) a shown notification; false when none has that id.
  bool click(const std::string& identifier, bool defaultAction = true);
  // A click on a notification while the app was not running: handed to the
  // delegate as soon as there is one (at once when there is).
  void clickThatLaunches(NotificationResponse response);
  std::vector<std::string> pendingIdentifiers() const;
  std::vector<std::string> deliveredIdentifiers() const;
  const NotificationRequest* delivered(const std::string& identifier) const;

  std::weak_ptr<NotificationCenterDelegate> delegate;
  NotificationAuthorization authorization = NotificationAuthorization::authorized;
  // What the permission becomes once the app asks (none: unchanged).
  std::optional<NotificationAuthorization> answerWhenAsked;
  int authorizationRequests = 0;
  // Every request handed to `add`, in order.
  std::vector<NotificationRequest> requests;
  // Set: every add fails with this error.
  std::optional<NotificationError> addError;
  int pendingRemovals = 0;
  int deliveredRemovals = 0;
  int settingsOpened = 0;
  // The presentations the delegate asked for, one per notification shown.
  std::vector<NotificationPresentation> presentations;
  int completedResponses = 0;

 private:
  struct Pending {
    NotificationRequest request;
    std::shared_ptr<bool> live;
  };
  void show(const NotificationRequest& request);
  void respond(const NotificationResponse& response);
  void dropPending(const std::string& identifier);

  SimMainQueue& queue_;
  std::vector<Pending> pending_;
  std::vector<NotificationRequest> delivered_;
  std::optional<NotificationResponse> launchResponse_;
};

}  // namespace qlm::sim
