#pragma once
// The requests the client portal sends on the reminders channel, and their
// strict parser. Anything doubtful refuses the whole message.
#include "portal/core/page_message.hpp"
#include "portal/reminders/reminder_kind.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlm {

struct ScheduledReminder {
  std::string id;
  std::int64_t atMs = 0;  // milliseconds since 1970-01-01 UTC
  ReminderKind kind = ReminderKind::routine;

  bool operator==(const ScheduledReminder&) const = default;
};

struct ReminderMessage {
  struct Status {
    std::int64_t rid;
    bool operator==(const Status&) const = default;
  };
  struct Enable {
    std::int64_t rid;
    bool operator==(const Enable&) const = default;
  };
  struct Disable {
    std::int64_t rid;
    bool operator==(const Disable&) const = default;
  };
  struct Schedule {
    std::int64_t rid;
    std::vector<ScheduledReminder> reminders;  // the page's order, no id twice
    bool operator==(const Schedule&) const = default;
  };

  std::variant<Status, Enable, Disable, Schedule> value;

  static ReminderMessage status(std::int64_t rid) { return {Status{rid}}; }
  static ReminderMessage enable(std::int64_t rid) { return {Enable{rid}}; }
  static ReminderMessage disable(std::int64_t rid) { return {Disable{rid}}; }
  static ReminderMessage schedule(std::int64_t rid, std::vector<ScheduledReminder> reminders) {
    return {Schedule{rid, std::move(reminders)}};
  }

  std::int64_t rid() const;
  bool operator==(const ReminderMessage&) const = default;
};

// 1 to 16 characters, each an ASCII digit or lower-case letter.
bool isReminderId(std::string_view id);

std::optional<ReminderMessage> parseReminderMessage(const ScriptBody& body, std::int64_t nowMs);

}  // namespace qlm
