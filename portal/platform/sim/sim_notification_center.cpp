#include "portal/platform/sim/sim_notification_center.hpp"

#include <algorithm>

namespace qlm::sim {

void SimNotificationCenter::setDelegate(std::weak_ptr<NotificationCenterDelegate> value) {
  delegate = value;
  // The slot is emptied before responding, so a stored launch click is handed over once and not
  // again to a later delegate.
  if (auto response = std::exchange(launchResponse_, std::nullopt)) respond(*response);
}

void SimNotificationCenter::requestAuthorization(Once<> done) {
  ++authorizationRequests;
  if (answerWhenAsked) authorization = *answerWhenAsked;
  done();
}

void SimNotificationCenter::dropPending(const std::string& identifier) {
  std::erase_if(pending_, [&](const Pending& entry) {
    if (entry.request.identifier != identifier) return false;
    *entry.live = false;
    return true;
  });
}

void SimNotificationCenter::add(const NotificationRequest& request, Once<std::optional<NotificationError>> done) {
  requests.push_back(request);
  // A failing add is still recorded in requests, but it leaves any pending or delivered
  // notification with the same identifier untouched.
  if (addError) return done(addError);
  // The same identifier replaces the waiting or shown one.
  dropPending(request.identifier);
  if (!request.triggerSeconds) {
    show(request);
  } else {
    // The flag also identifies the entry. If "a" is added for 5 seconds and again for 10, the
    // closure at 5 finds its own flag false and stops, and the one at 10 shows the second request.
    auto live = std::make_shared<bool>(true);
    pending_.push_back({request, live});
    queue_.postAfter(*request.triggerSeconds, [this, live, identifier = request.identifier] {
      if (!*live) return;
      auto found =
          std::find_if(pending_.begin(), pending_.end(), [&](const Pending& entry) { return entry.live == live; });
      if (found == pending_.end()) return;
      // Copied out first, because erasing the entry destroys the request that show still needs.
      auto shown = found->request;
      pending_.erase(found);
      show(shown);
    });
  }
  done(std::nullopt);
}

void SimNotificationCenter::show(const NotificationRequest& request) {
  std::erase_if(delivered_, [&](const NotificationRequest& kept) {
    return kept.identifier == request.identifier || (!kept.replaceKey.empty() && kept.replaceKey == request.replaceKey);
  });
  delivered_.push_back(request);
  if (auto target = delegate.lock()) {
    target->willPresentNotification(
        request, Once<NotificationPresentation>(
                     [this](NotificationPresentation presentation) { presentations.push_back(presentation); },
                     NotificationPresentation{false, false, false}));
  }
}

void SimNotificationCenter::removeAllPendingRequests() {
  ++pendingRemovals;
  for (auto& entry : pending_) *entry.live = false;
  pending_.clear();
}

void SimNotificationCenter::removeAllDeliveredNotifications() {
  ++deliveredRemovals;
  delivered_.clear();
}

void SimNotificationCenter::respond(const NotificationResponse& response) {
  auto target = delegate.lock();
  if (!target) return;
  target->didReceiveNotificationResponse(response, Once<>([this] { ++completedResponses; }));
}

bool SimNotificationCenter::click(const std::string& identifier, bool defaultAction) {
  const auto* shown = delivered(identifier);
  if (!shown) return false;
  // The response copies what it needs now, because shown points into delivered_ and the erase
  // below invalidates it.
  NotificationResponse response{defaultAction, shown->identifier, shown->content.userInfoKey,
                                shown->content.userInfoValue};
  // A click takes the notification off the list, as desktops do.
  std::erase_if(delivered_, [&](const NotificationRequest& kept) { return kept.identifier == identifier; });
  respond(response);
  return true;
}

void SimNotificationCenter::clickThatLaunches(NotificationResponse response) {
  if (delegate.lock()) return respond(response);
  launchResponse_ = std::move(response);
}

std::vector<std::string> SimNotificationCenter::pendingIdentifiers() const {
  std::vector<std::string> ids;
  for (const auto& entry : pending_) ids.push_back(entry.request.identifier);
  return ids;
}

std::vector<std::string> SimNotificationCenter::deliveredIdentifiers() const {
  std::vector<std::string> ids;
  for (const auto& kept : delivered_) ids.push_back(kept.identifier);
  return ids;
}

const NotificationRequest* SimNotificationCenter::delivered(const std::string& identifier) const {
  for (const auto& kept : delivered_) {
    if (kept.identifier == identifier) return &kept;
  }
  return nullptr;
}

}  // namespace qlm::sim
