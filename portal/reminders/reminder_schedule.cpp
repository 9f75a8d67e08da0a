/*
 * Picks the reminders worth scheduling and works out the status reported to the page. The status
 * passes through reminderAuthorization, reminderStatus and reminderStatusShown, each taking the
 * previous result, and reminderReply then writes it out as its raw value.
 */
#include "portal/reminders/reminder_schedule.hpp"

#include "portal/core/raw_value.hpp"
#include "portal/reminders/reminder_constants.hpp"

#include <algorithm>

namespace qlm {

std::vector<ScheduledReminder> remindersToSchedule(std::vector<ScheduledReminder> reminders, std::int64_t nowMs) {
  // The parser accepts times a little in the past, so they are dropped here, along with one due
  // exactly now.
  std::erase_if(reminders, [nowMs](const ScheduledReminder& r) { return r.atMs <= nowMs; });
  std::stable_sort(reminders.begin(), reminders.end(), [](const ScheduledReminder& a, const ScheduledReminder& b) {
    if (a.atMs != b.atMs) return a.atMs < b.atMs;
    // Ids are unique within a parsed schedule, so this tie-break leaves no two entries equal and
    // the result does not depend on the page's order.
    return a.id < b.id;
  });
  return reminders;
}

ReminderAuthorization reminderAuthorization(std::int64_t systemAuthorizationStatus) {
  switch (systemAuthorizationStatus) {
    case 0: return ReminderAuthorization::notDetermined;
    case 2:
    case 3: return ReminderAuthorization::authorized;
    default: return ReminderAuthorization::denied;
  }
}

std::string_view toRawValue(ReminderStatus status) {
  switch (status) {
    case ReminderStatus::on: return "on";
    case ReminderStatus::off: return "off";
    case ReminderStatus::blocked: return "blocked";
    case ReminderStatus::unavailable: return "unavailable";
  }
  return "unavailable";
}

std::optional<ReminderStatus> reminderStatusFromRawValue(std::string_view raw) {
  return caseWithRawValue(
      {ReminderStatus::on, ReminderStatus::off, ReminderStatus::blocked, ReminderStatus::unavailable}, raw);
}

ReminderStatus reminderStatus(ReminderAuthorization authorization) {
  switch (authorization) {
    case ReminderAuthorization::notDetermined: return ReminderStatus::off;
    case ReminderAuthorization::denied: return ReminderStatus::blocked;
    case ReminderAuthorization::authorized: return ReminderStatus::on;
  }
  return ReminderStatus::blocked;
}

ReminderStatus reminderStatusShown(ReminderStatus status, bool shownOnThisMac) {
  // Just `on` is hidden by the switch; `blocked` and `unavailable` pass through, so the page still
  // learns of them.
  if (status == ReminderStatus::on && !shownOnThisMac) return ReminderStatus::off;
  return status;
}

boost::json::object reminderReply(std::int64_t rid, ReminderStatus status, std::optional<std::int64_t> scheduled) {
  boost::json::object reply;
  reply["v"] = reminderMessageVersion;
  reply["rid"] = rid;
  reply["status"] = toRawValue(status);
  // Tests for presence, not value: a count of 0 is written, while no count leaves the key out.
  if (scheduled) reply["scheduled"] = *scheduled;
  return reply;
}

}  // namespace qlm
