/*
 * Checks the reminder rules through tables that pair an input with its expected result, so a new
 * case is usually one more row. The tests follow a reminder from choosing and ordering what gets
 * scheduled, through turning the system's permission number and the local switch into a status, to
 * the JSON reply that carries that status. Scheduling runs against one fixed clock, so results
 * don't depend on when the tests run.
 */
#include "portal/reminders/reminder_schedule.hpp"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

using namespace qlm;

namespace {

// Milliseconds. Rows state their times as offsets from it, which puts the boundary cases exactly
// on, just before or just after the clock.
constexpr std::int64_t now = 1'700'000'000'000;

// Keeps the list's order, so a single vector comparison checks both which reminders survived and
// how they were sorted.
std::vector<std::string> ids(const std::vector<ScheduledReminder>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.id);
  return out;
}

}  // namespace

// The boundary is strict: a reminder at now is dropped and one at now + 1 is kept. Equal times
// fall back to comparing ids as strings, which makes the order predictable: "a", "ab", "b".
TEST(RemindersToSchedule, KeepsOnlyFutureRemindersEarliestFirst) {
  struct Row {
    std::vector<ScheduledReminder> input;
    std::vector<std::string> scheduled;
    const char* why;
  };
  const auto k = ReminderKind::journal;
  const Row rows[] = {
      {{}, {}, "nothing to schedule"},
      {{{"a", now, k}}, {}, "at the clock is dropped"},
      {{{"a", now + 1, k}}, {"a"}, "one millisecond ahead is kept"},
      {{{"a", now - 86400000, k}}, {}, "at the past tolerance: parsed but not scheduled"},
      {{{"c", now + 30, k}, {"a", now + 10, k}, {"b", now + 20, k}}, {"a", "b", "c"}, "sorted by time"},
      {{{"b2", now + 5, k}, {"a9", now + 5, k}}, {"a9", "b2"}, "equal times by id"},
      {{{"b", now + 5, k}, {"ab", now + 5, k}, {"a", now + 5, k}}, {"a", "ab", "b"}, "plain string order"},
      {{{"x", now + 100, k}, {"old", now - 1, k}, {"y", now + 50, k}}, {"y", "x"}, "past one dropped"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ids(remindersToSchedule(row.input, now)), row.scheduled) << row.why;
  }
}

// Times fall as i rises: r0 is at now + 64 and r63 at now + 1. All lie ahead of the clock, so the
// expected order is the input reversed.
TEST(RemindersToSchedule, KeepsAllSixtyFour) {
  std::vector<ScheduledReminder> list;
  for (int i = 0; i < 64; ++i) list.push_back({"r" + std::to_string(i), now + 64 - i, ReminderKind::food});
  auto scheduled = remindersToSchedule(list, now);
  // ASSERT rather than EXPECT, because front() and back() below are undefined on an empty list.
  ASSERT_EQ(scheduled.size(), 64u);
  EXPECT_EQ(scheduled.front().id, "r63");
  EXPECT_EQ(scheduled.back().id, "r0");
}

// The switch can turn on into off but never hides blocked, so a denied permission stays visible
// whatever the switch says.
TEST(ReminderStatus, FollowsAuthorizationAndTheLocalSwitch) {
  struct Row {
    ReminderAuthorization authorization;
    bool shown;
    ReminderStatus status;
    const char* why;
  };
  const Row rows[] = {
      {ReminderAuthorization::authorized, true, ReminderStatus::on, "authorized and shown"},
      {ReminderAuthorization::authorized, false, ReminderStatus::off, "authorized, switched off on this Mac"},
      {ReminderAuthorization::notDetermined, true, ReminderStatus::off, "not asked yet"},
      {ReminderAuthorization::notDetermined, false, ReminderStatus::off, "not asked, switched off"},
      {ReminderAuthorization::denied, true, ReminderStatus::blocked, "denied"},
      {ReminderAuthorization::denied, false, ReminderStatus::blocked, "denied stays blocked when switched off"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reminderStatusShown(reminderStatus(row.authorization), row.shown), row.status) << row.why;
  }
  // Passed in directly, since no authorization in the table leads to unavailable.
  EXPECT_EQ(reminderStatusShown(ReminderStatus::unavailable, false), ReminderStatus::unavailable);
}

// Numbers without a meaning of their own, such as 4 and -1, fall to denied rather than authorized.
TEST(ReminderAuthorization, MapsTheSystemStatus) {
  struct Row {
    std::int64_t system;
    ReminderAuthorization authorization;
    const char* why;
  };
  const Row rows[] = {
      {0, ReminderAuthorization::notDetermined, "not determined"},
      {1, ReminderAuthorization::denied, "denied"},
      {2, ReminderAuthorization::authorized, "authorized"},
      {3, ReminderAuthorization::authorized, "provisional"},
      {4, ReminderAuthorization::denied, "ephemeral and later values"},
      {-1, ReminderAuthorization::denied, "out of range"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reminderAuthorization(row.system), row.authorization) << row.why;
  }
}

// Checks both directions for each status; "On" finds nothing because the match is case-sensitive.
TEST(ReminderStatus, RawValuesAreTheCaseNames) {
  for (auto [status, raw] :
       {std::pair{ReminderStatus::on, "on"}, std::pair{ReminderStatus::off, "off"},
        std::pair{ReminderStatus::blocked, "blocked"}, std::pair{ReminderStatus::unavailable, "unavailable"}}) {
    EXPECT_EQ(toRawValue(status), raw);
    EXPECT_EQ(reminderStatusFromRawValue(raw), status);
  }
  EXPECT_EQ(reminderStatusFromRawValue("On"), std::nullopt);
}

// No count leaves the key out, while a count of 0 is written as "scheduled":0, so a reader can
// tell the two apart. 9007199254740991 is 2^53 - 1, the largest integer JavaScript numbers hold
// safely.
TEST(ReminderReply, CarriesScheduledOnlyWhenGiven) {
  struct Row {
    std::int64_t rid;
    ReminderStatus status;
    std::optional<std::int64_t> scheduled;
    const char* json;
  };
  const Row rows[] = {
      {7, ReminderStatus::on, std::nullopt, R"({"v":1,"rid":7,"status":"on"})"},
      {0, ReminderStatus::blocked, 0, R"({"v":1,"rid":0,"status":"blocked","scheduled":0})"},
      {9007199254740991, ReminderStatus::off, 64, R"({"v":1,"rid":9007199254740991,"status":"off","scheduled":64})"},
  };
  for (const auto& row : rows) {
    auto reply = reminderReply(row.rid, row.status, row.scheduled);
    EXPECT_EQ(boost::json::serialize(reply), row.json);
    // An unsigned number would serialize to the same digits, so comparing the text alone would not
    // notice a change of type.
    EXPECT_TRUE(reply.at("rid").is_int64()) << "rid stays an integer";
  }
}
