/*
 * Builds the notification request for one reminder and reads the kind back from a clicked one.
 * reminderNotification stores the prefixed identifier and the kind's raw value, and reminderKind
 * needs both, so a change to either format must be made on both sides.
 */
#include "portal/reminders/reminder_notification.hpp"

#include "portal/reminders/reminder_constants.hpp"

namespace qlm {

std::string reminderIdentifier(const ScheduledReminder& reminder) {
  return std::string(reminderIdentifierPrefix) + reminder.id;
}

double reminderTriggerInterval(std::int64_t atMs, std::int64_t nowMs) {
  // Each time becomes a double before the subtraction, so far-apart values cannot overflow a
  // 64-bit difference. 2500 ms ahead gives 2.5; 300 ms gives 0.3, which is raised to 1.
  double delay = (static_cast<double>(atMs) - static_cast<double>(nowMs)) / 1000.0;
  return delay > 1.0 ? delay : 1.0;
}

ReminderNotification reminderNotification(const ScheduledReminder& reminder, std::int64_t nowMs) {
  auto content = reminderContent(reminder.kind);
  ReminderNotification n;
  n.identifier = reminderIdentifier(reminder);
  n.title = std::string(content.title);
  n.body = std::string(content.body);
  n.userInfoKey = std::string(reminderUserInfoKindKey);
  n.userInfoValue = std::string(toRawValue(reminder.kind));
  n.threadIdentifier = std::string(reminderThreadIdentifier);
  n.triggerSeconds = reminderTriggerInterval(reminder.atMs, nowMs);
  return n;
}

std::optional<ReminderKind> reminderKind(std::string_view identifier, std::optional<std::string_view> userInfoKind) {
  if (!identifier.starts_with(reminderIdentifierPrefix) || !userInfoKind) return std::nullopt;
  return reminderKindFromRawValue(*userInfoKind);
}

std::string reminderNotScheduledLine(std::string_view errorDomain, std::int64_t errorCode) {
  return "[qlm] reminder not scheduled (" + std::string(errorDomain) + " " + std::to_string(errorCode) + ")\n";
}

}  // namespace qlm
