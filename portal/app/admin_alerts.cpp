// The staff console's queue alerts: the channel's requests and replies, the
// kept marks, one shown notification per queue (replaced with the newest
// count), and the permission question asked only when the user can see it.
#include "portal/app/app_delegate.hpp"
#include "portal/app/reply_value.hpp"
#include "portal/bridge/message_clock.hpp"
#include "portal/alerts/admin_alert_notification.hpp"

namespace qlm {

// Answers the page's alert messages and turns accepted notes into notifications. A message is
// refused unless the flavor has admin alerts, the page check passes and the body parses. A status
// message is answered at once from the kept marks, while a notify message first waits for a
// permission read and is then applied on the main queue. Both answer from adminAlertMarks, which
// changes in memory per accepted note and is stored once per request.
void AppDelegate::routeAdminAlertMessage(const ScriptMessage& message, ScriptReply reply) {
  if (!values_.appFlavor.adminAlerts || !passesPageCheck(message)) return refuse(reply);
  auto parsed = parseAdminAlertMessage(message.body, nowMs(platform_.clock().now()));
  if (!parsed) return refuse(reply);
  if (std::holds_alternative<AdminAlertMessage::Status>(parsed->value)) {
    // The permission answer comes back through the main queue, so the reply below does not wait
    // for it.
    askAdminAlertPermissionIfDue();
    return reply(replyValue(adminAlertReply(parsed->rid(), adminAlertMarks)));
  }
  handleAdminAlertRequest(*parsed, std::move(reply));
}

void AppDelegate::currentAdminAlertPermission(UniqueFunction<void(AdminAlertPermission)> done) {
  auto& queue = platform_.mainQueue();
  platform_.notificationCenter().getAuthorization(Once<NotificationAuthorization>(
      [&queue, done = std::move(done)](NotificationAuthorization authorization) mutable {
        const auto permission = adminAlertPermission(static_cast<std::int64_t>(authorization));
        // The callback is moved on from one closure to the next, which is why both are mutable; it
        // can be run only once.
        queue.post([done = std::move(done), permission]() mutable { done(permission); });
      },
      NotificationAuthorization::denied));
}

void AppDelegate::handleAdminAlertRequest(const AdminAlertMessage& message, ScriptReply reply) {
  const auto* notify = std::get_if<AdminAlertMessage::Notify>(&message.value);
  if (!notify) return refuse(reply);
  // Applied whole in one main-queue step, so two messages never interleave.
  currentAdminAlertPermission(weakly([rid = notify->rid, notes = notify->alerts, reply = std::move(reply)](
                                         AppDelegate& self, AdminAlertPermission permission) mutable {
    const bool allowed = permission == AdminAlertPermission::allowed;
    for (const auto& note : notes) {
      // Stays empty when the kind has no mark yet, so the decision can tell a first note from a
      // kept mark of 0.
      std::optional<std::int64_t> kept;
      if (auto found = self.adminAlertMarks.find(note.kind); found != self.adminAlertMarks.end()) kept = found->second;
      const bool switchedOn = self.appSettings.adminAlerts.contains(note.kind);
      const auto decision = adminAlertDecision(note, kept, switchedOn, allowed);
      if (!decision.accepted) continue;
      // An accepted note moves its mark even when nothing is posted. Later notes of the same kind
      // in this request are judged against it: after an accepted mark of 5, the next one sees kept
      // as 5.
      self.adminAlertMarks[note.kind] = note.mark;
      if (decision.post) self.postAdminAlert(note);
    }
    // One write covers the whole loop, before the reply reports the marks; it also runs when no
    // note was accepted.
    self.storeAdminAlertMarks();
    reply(replyValue(adminAlertReply(rid, self.adminAlertMarks)));
  }));
}

void AppDelegate::storeAdminAlertMarks() {
  platform_.defaults().set(std::string(AppSettingKey::alertMarks), PlistValue(adminAlertMarksRecord(adminAlertMarks)));
}

void AppDelegate::postAdminAlert(const AdminAlertNote& note) {
  const auto made = adminAlertNotification(note);
  // A flood of one queue replaces its one notification and sounds once a minute at most.
  const auto now = nowMs(platform_.clock().now());
  std::optional<std::int64_t> lastSound;
  if (auto found = adminAlertSoundMs.find(note.kind); found != adminAlertSoundMs.end()) lastSound = found->second;
  const bool sound = made.sound && adminAlertSoundDue(lastSound, now);
  if (sound) adminAlertSoundMs[note.kind] = now;
  NotificationRequest request;
  request.identifier = made.identifier;
  request.content = {made.title, made.body, sound, made.userInfoKey, made.userInfoValue, made.threadIdentifier};
  request.replaceKey = made.replaceKey;
  platform_.notificationCenter().add(request,
                                     Once<std::optional<NotificationError>>(
                                         [&log = platform_.errorLog()](std::optional<NotificationError> error) {
                                           if (!error) return;
                                           auto line = adminAlertNotShownLine(error->domain, error->code);
                                           if (!line.empty() && line.back() == '\n') line.pop_back();
                                           log.writeLine(line);
                                         },
                                         std::nullopt));
}

void AppDelegate::askAdminAlertPermission() {
  auto& queue = platform_.mainQueue();
  platform_.notificationCenter().requestAuthorization(Once<>([&queue, weak = weak_from_this()] {
    queue.post([weak] {
      if (auto self = weak.lock()) self->refreshSettingsStatus();
    });
  }));
}

void AppDelegate::askAdminAlertPermissionIfDue() {
  if (!values_.appFlavor.adminAlerts) return;
  currentAdminAlertPermission(weakly([](AppDelegate& self, AdminAlertPermission permission) {
    const bool anySwitchOn = !self.appSettings.adminAlerts.empty();
    const bool locked = self.isLocked() || self.platform_.application().isHidden();
    if (!adminAlertShouldAsk(permission, anySwitchOn, locked, self.adminAlertAsked)) return;
    self.adminAlertAsked = true;
    self.askAdminAlertPermission();
  }));
}

void AppDelegate::askNotificationPermission() {
  if (!values_.appFlavor.adminAlerts || isLocked()) return;
  // Set without testing it first, so the button can ask again after an earlier question, while the
  // automatic check sees that one was made.
  adminAlertAsked = true;
  askAdminAlertPermission();
}

void AppDelegate::alertSwitchedOn() {
  if (values_.appFlavor.adminAlerts) askAdminAlertPermissionIfDue();
}

}  // namespace qlm
