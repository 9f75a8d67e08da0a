// Any text on the reminders channel: the parser never crashes, and whatever
// it accepts keeps its promises (bounded list, valid unique ids, the window).
#include "portal/reminders/reminder_constants.hpp"
#include "portal/reminders/reminder_message.hpp"
#include "portal/reminders/reminder_schedule.hpp"

#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Moves data and size past the clock's bytes, so the text below must be built afterwards from
  // what is left.
  const std::int64_t now = fuzzing::clockFrom(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  auto message = qlm::parseReminderMessage(qlm::ScriptBody::ofText(text), now);
  if (!message) return 0;
  if (text.size() > qlm::reminderMessageMaxBytes || message->rid() < 0) std::abort();
  const auto* schedule = std::get_if<qlm::ReminderMessage::Schedule>(&message->value);
  if (!schedule) return 0;
  if (schedule->reminders.size() > qlm::reminderScheduleMax) std::abort();
  std::set<std::string> ids;
  for (const auto& r : schedule->reminders) {
    // The id's format is tested first, then insert returns false in second for an id already met
    // in this list.
    if (!qlm::isReminderId(r.id) || !ids.insert(r.id).second) std::abort();
    // A reminder may lie ahead by up to the horizon or behind by up to the tolerance; a time
    // exactly on either limit passes.
    if (r.atMs - now > qlm::reminderHorizonMs || now - r.atMs > qlm::reminderPastToleranceMs) std::abort();
  }
  // The accepted list may still hold reminders that are slightly past. The schedule made from it
  // must leave those out, along with one due exactly now, and run in ascending time, where equal
  // times are allowed.
  auto scheduled = qlm::remindersToSchedule(schedule->reminders, now);
  for (size_t i = 0; i < scheduled.size(); ++i) {
    if (scheduled[i].atMs <= now) std::abort();
    if (i > 0 && scheduled[i - 1].atMs > scheduled[i].atMs) std::abort();
  }
  return 0;
}
