/*
 * Turns one script message body into a ReminderMessage, or into nothing as soon as a check fails.
 * parseReminderMessage checks the version, rid and type, builds the three simple requests itself
 * and hands a schedule to readSchedule, which runs readEntry on each element. The caller's clock
 * is passed down so that each due time can be held against a window around it.
 */
#include "portal/reminders/reminder_message.hpp"

#include "portal/reminders/reminder_constants.hpp"

#include <limits>
#include <set>

namespace qlm {
namespace {

// The clock comes from outside; keep the window arithmetic defined for any value.
std::int64_t addClamped(std::int64_t a, std::int64_t b) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Testing a against max - b avoids forming the sum first, as signed overflow is undefined. With
  // a = max and b = 1000, a > max - 1000 holds and max is returned.
  if (b > 0 && a > max - b) return max;
  if (b < 0 && a < min - b) return min;
  return a + b;
}

std::optional<ScheduledReminder> readEntry(const boost::json::value& element, std::int64_t nowMs) {
  const auto* entry = element.if_object();
  // The key check comes first because at() throws on a missing key.
  if (!entry || !hasExactKeys(*entry, {"id", "at", "kind"})) return std::nullopt;
  auto id = jsonString(entry->at("id"));
  if (!id || !isReminderId(*id)) return std::nullopt;
  auto at = jsonInteger(entry->if_contains("at"));
  // Both ends of the window are inclusive.
  if (!at || *at < addClamped(nowMs, -reminderPastToleranceMs) || *at > addClamped(nowMs, reminderHorizonMs)) {
    return std::nullopt;
  }
  auto kindText = jsonString(entry->at("kind"));
  auto kind = kindText ? reminderKindFromRawValue(*kindText) : std::nullopt;
  if (!kind) return std::nullopt;
  return ScheduledReminder{std::string(*id), *at, *kind};
}

std::optional<ReminderMessage> readSchedule(const PageMessage& message, std::int64_t rid, std::int64_t nowMs) {
  if (!message.hasKeys({"v", "rid", "type", "reminders"})) return std::nullopt;
  const auto* list = message.array("reminders");
  if (!list || list->size() > reminderScheduleMax) return std::nullopt;
  std::vector<ScheduledReminder> reminders;
  reminders.reserve(list->size());
  std::set<std::string_view> seen;  // views into the parsed message, which outlives the loop
  for (const auto& element : *list) {
    auto reminder = readEntry(element, nowMs);
    // The view must point into the message, not into reminder, whose string is moved away on the
    // next line. A repeated id makes insert return false and refuses the whole schedule.
    if (!reminder || !seen.insert(*jsonString(element.as_object().at("id"))).second) return std::nullopt;
    reminders.push_back(std::move(*reminder));
  }
  return ReminderMessage::schedule(rid, std::move(reminders));
}

}  // namespace

std::int64_t ReminderMessage::rid() const {
  return std::visit([](const auto& m) { return m.rid; }, value);
}

bool isReminderId(std::string_view id) {
  if (id.empty() || id.size() > reminderIdMax) return false;
  for (char c : id) {
    bool digit = c >= '0' && c <= '9';
    bool lower = c >= 'a' && c <= 'z';
    if (!digit && !lower) return false;
  }
  return true;
}

std::optional<ReminderMessage> parseReminderMessage(const ScriptBody& body, std::int64_t nowMs) {
  auto message = PageMessage::read(body, reminderMessageMaxBytes);
  // A missing or non-integer "v" gives an empty optional, which never equals the expected number.
  if (!message || message->integer("v") != reminderMessageVersion) return std::nullopt;
  auto rid = message->integer("rid");
  if (!rid || *rid < 0) return std::nullopt;
  auto type = message->string("type");
  if (!type) return std::nullopt;
  if (*type == "status" || *type == "enable" || *type == "disable") {
    if (!message->hasKeys({"v", "rid", "type"})) return std::nullopt;
    if (*type == "status") return ReminderMessage::status(*rid);
    if (*type == "enable") return ReminderMessage::enable(*rid);
    return ReminderMessage::disable(*rid);
  }
  if (*type == "schedule") return readSchedule(*message, *rid, nowMs);
  return std::nullopt;
}

}  // namespace qlm
