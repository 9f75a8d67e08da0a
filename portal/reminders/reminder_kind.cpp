/*
 * Two switches tie each ReminderKind to its raw string and to the fixed title, body and portal
 * path shown for it, while the reverse lookup searches allReminderKinds. The strings are literals,
 * so the views handed out stay valid for the whole run. A new kind needs a case in both switches
 * and an entry in that array, or it can be written out but not read back.
 */
#include "portal/reminders/reminder_kind.hpp"

#include "portal/core/raw_value.hpp"

namespace qlm {

std::string_view toRawValue(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::routine: return "routine";
    case ReminderKind::routineKid: return "routineKid";
    case ReminderKind::medication: return "medication";
    case ReminderKind::journal: return "journal";
    case ReminderKind::food: return "food";
    case ReminderKind::appointmentTomorrow: return "appointmentTomorrow";
    case ReminderKind::cycleDiary: return "cycleDiary";
    case ReminderKind::skillBuilder: return "skillBuilder";
  }
  // Reached when kind holds a value that is no enumerator, such as one made by a cast;
  // reminderContent falls back to the routine texts in the same way.
  return "routine";
}

std::optional<ReminderKind> reminderKindFromRawValue(std::string_view raw) {
  return caseWithRawValue(allReminderKinds, raw);
}

ReminderContent reminderContent(ReminderKind kind) {
  switch (kind) {
    case ReminderKind::routine:
      return {"Routine reminder", "It's time for one of your routines.", "/portal?tab=routines"};
    case ReminderKind::routineKid: return {"Routine time", "Time for your routine!", "/portal?tab=routines"};
    case ReminderKind::medication:
      return {"Check-in reminder", "Time for your medication check-in.", "/portal?tab=medications"};
    case ReminderKind::journal: return {"Journal", "A moment for your journal.", "/portal?tab=journal"};
    case ReminderKind::food: return {"Food tracker", "Time to log your meals.", "/portal?tab=foodTracker"};
    case ReminderKind::appointmentTomorrow:
      return {"Appointment reminder", "You have an appointment tomorrow.", "/portal"};
    case ReminderKind::cycleDiary: return {"Daily diary", "A moment for today's diary.", "/portal?tab=cycleDiary"};
    case ReminderKind::skillBuilder: return {"Skill builder", "A moment for a skill builder.", "/portal?tab=workbooks"};
  }
  return {"Routine reminder", "It's time for one of your routines.", "/portal?tab=routines"};
}

}  // namespace qlm
