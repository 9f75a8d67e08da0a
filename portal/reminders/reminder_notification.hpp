#pragma once
// The notification request made for one reminder, and reading a clicked
// notification back into its kind.
#include "portal/reminders/reminder_message.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

struct ReminderNotification {
  std::string identifier;  // "qlm-reminder-" + id
  std::string title;
  std::string body;
  bool sound = true;             // the default sound
  std::string userInfoKey;       // "kind"
  std::string userInfoValue;     // the kind's raw value
  std::string threadIdentifier;  // "org.quellmoor.reminders"
  double triggerSeconds = 1.0;   // time-interval trigger, not repeating

  bool operator==(const ReminderNotification&) const = default;
};

std::string reminderIdentifier(const ScheduledReminder& reminder);
// Seconds from nowMs until atMs; never less than one second, since a trigger needs a positive interval.
double reminderTriggerInterval(std::int64_t atMs, std::int64_t nowMs);
ReminderNotification reminderNotification(const ScheduledReminder& reminder, std::int64_t nowMs);

// The kind of a clicked notification when it is one of ours: the identifier
// has our prefix and the "kind" user-info value (nothing when absent or not
// a string) names a kind.
std::optional<ReminderKind> reminderKind(std::string_view identifier, std::optional<std::string_view> userInfoKind);

// "[qlm] reminder not scheduled (<domain> <code>)" and a line feed.
std::string reminderNotScheduledLine(std::string_view errorDomain, std::int64_t errorCode);

}  // namespace qlm
