#pragma once
// What to hand to the notification center, the status vocabulary and the
// reply body of the reminders channel.
#include "portal/reminders/reminder_message.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qlm {

// Only future reminders, earliest first; equal times by id.
std::vector<ScheduledReminder> remindersToSchedule(std::vector<ScheduledReminder> reminders, std::int64_t nowMs);

enum class ReminderAuthorization { notDetermined, denied, authorized };

// The notification center's authorization status: not determined (0),
// denied (1), authorized (2), provisional (3); anything else counts as denied.
ReminderAuthorization reminderAuthorization(std::int64_t systemAuthorizationStatus);

enum class ReminderStatus { on, off, blocked, unavailable };

std::string_view toRawValue(ReminderStatus status);
std::optional<ReminderStatus> reminderStatusFromRawValue(std::string_view raw);

ReminderStatus reminderStatus(ReminderAuthorization authorization);
// The user's "Show reminders on this Mac" switch turns an `on` into `off`.
ReminderStatus reminderStatusShown(ReminderStatus status, bool shownOnThisMac);

// {"v":1,"rid":rid,"status":raw} and, for a schedule, "scheduled":count.
boost::json::object reminderReply(std::int64_t rid, ReminderStatus status, std::optional<std::int64_t> scheduled);

}  // namespace qlm
