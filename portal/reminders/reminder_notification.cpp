#include "portal/reminders/reminder_notification.hpp"

#include "portal/reminders/reminder_constants.hpp"

namespace qlm {

std::string reminderIdentifier(const ScheduledReminder& reminder) {
  return std::string(reminderIdentifierPrefix) + reminder.id;
}

double reminderTriggerInterval(std::int64_t atMs, std::int64_t nowMs) {
  double delay = (static_cast<double>(atMs) - static_cast<double>(nowMs)) / 1000.0;
  return delay > 1.0 ? delay : 1.0;
}

ReminderNotification reminderNotification(const ScheduledReminder& reminder, std::int64_t nowMs) {
  auto content = reminderContent(reminder.kind);
  ReminderNotification n;
  n.identifier = reminderIdentifier(reminder);
  n.title = std::string(content.title);
  n.body = std::string(content.body);
  n.userInfo.emplace(std::string(reminderUserInfoKindKey), std::string(toRawValue(reminder.kind)));
  n.threadIdentifier = std::string(reminderThreadIdentifier);
  n.intervalSeconds = reminderTriggerInterval(reminder.atMs, nowMs);
  return n;
}

std::optional<ReminderKind> reminderKind(std::string_view identifier, const PlistValue* userInfoKind) {
  if (!identifier.starts_with(reminderIdentifierPrefix) || !userInfoKind) return std::nullopt;
  const auto* raw = userInfoKind->as<std::string>();
  return raw ? reminderKindFromRawValue(*raw) : std::nullopt;
}

std::string reminderNotScheduledLine(std::string_view errorDomain, std::int64_t errorCode) {
  return "[qlm] reminder not scheduled (" + std::string(errorDomain) + " " + std::to_string(errorCode) + ")\n";
}

}  // namespace qlm
