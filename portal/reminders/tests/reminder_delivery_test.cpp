/*
 * Table-driven tests of the reminder kinds, the notification request, the reading of a clicked
 * notification and the action a click leads to. The functions under test take the clock and page
 * state as arguments, so the tests pass plain values and need no notification center or web view.
 * Due times are offsets from one fixed now, which keeps the results the same on each run.
 */
#include "portal/reminders/reminder_constants.hpp"
#include "portal/reminders/reminder_notification.hpp"
#include "portal/reminders/reminder_open.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {
// Milliseconds, and far below 2^53, so the conversion to double in reminderTriggerInterval is
// exact.
constexpr std::int64_t now = 1'700'000'000'000;
}

TEST(ReminderKind, RawValuesAndContentsAreFixed) {
  struct Row {
    ReminderKind kind;
    const char* raw;
    ReminderContent content;
  };
  // The rows must follow the enum's declaration order, as the loop compares each one with the same
  // index of allReminderKinds.
  const Row rows[] = {
      {ReminderKind::routine,
       "routine",
       {"Routine reminder", "It's time for one of your routines.", "/portal?tab=routines"}},
      {ReminderKind::routineKid, "routineKid", {"Routine time", "Time for your routine!", "/portal?tab=routines"}},
      {ReminderKind::medication,
       "medication",
       {"Check-in reminder", "Time for your medication check-in.", "/portal?tab=medications"}},
      {ReminderKind::journal, "journal", {"Journal", "A moment for your journal.", "/portal?tab=journal"}},
      {ReminderKind::food, "food", {"Food tracker", "Time to log your meals.", "/portal?tab=foodTracker"}},
      {ReminderKind::appointmentTomorrow,
       "appointmentTomorrow",
       {"Appointment reminder", "You have an appointment tomorrow.", "/portal"}},
      {ReminderKind::cycleDiary,
       "cycleDiary",
       {"Daily diary", "A moment for today's diary.", "/portal?tab=cycleDiary"}},
      {ReminderKind::skillBuilder,
       "skillBuilder",
       {"Skill builder", "A moment for a skill builder.", "/portal?tab=workbooks"}},
  };
  // Fatal on purpose: the loop indexes allReminderKinds by row number and would read past its end
  // if the table were longer.
  ASSERT_EQ(std::size(rows), allReminderKinds.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(allReminderKinds[i], row.kind) << "declaration order " << row.raw;
    EXPECT_EQ(toRawValue(row.kind), row.raw);
    EXPECT_EQ(reminderKindFromRawValue(row.raw), row.kind);
    EXPECT_EQ(reminderContent(row.kind), row.content) << row.raw;
  }
  // "Journal" differs from a raw value by one capital, so a lookup that ignored case would show up
  // here.
  EXPECT_EQ(reminderKindFromRawValue("Journal"), std::nullopt);
  EXPECT_EQ(reminderKindFromRawValue(""), std::nullopt);
}

TEST(ReminderNotification, JournalReminderRequest) {
  // 2500 ms ahead lies above the one-second floor, so the interval checked at the end is the real
  // delay and not the minimum.
  auto n = reminderNotification({"a9", now + 2500, ReminderKind::journal}, now);
  EXPECT_EQ(n.identifier, "qlm-reminder-a9");
  EXPECT_EQ(n.title, "Journal");
  EXPECT_EQ(n.body, "A moment for your journal.");
  // reminderNotification never sets sound; this checks the member's default.
  EXPECT_TRUE(n.sound);
  EXPECT_EQ(n.userInfoKey, "kind");
  EXPECT_EQ(n.userInfoValue, "journal");
  EXPECT_EQ(n.threadIdentifier, "org.quellmoor.reminders");
  EXPECT_DOUBLE_EQ(n.triggerSeconds, 2.5);
}

TEST(ReminderNotification, TriggerIsNeverShorterThanOneSecond) {
  struct Row {
    std::int64_t aheadMs;
    double seconds;
    const char* why;
  };
  // At 1000 ms the delay is not greater than 1.0, so the floor is returned with the same value;
  // 1001 ms is the first whole millisecond where the real delay comes through. The last row is 7
  // days and 1 minute: 7 * 86400 + 60 = 604860 seconds.
  const Row rows[] = {
      {300, 1.0, "due in 300 ms"},
      {1000, 1.0, "due in exactly one second"},
      {1001, 1.001, "just over one second"},
      {2500, 2.5, "due in 2.5 s"},
      {0, 1.0, "due now"},
      {-5000, 1.0, "already past"},
      {604860000, 604860.0, "at the horizon"},
  };
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(reminderTriggerInterval(now + row.aheadMs, now), row.seconds) << row.why;
  }
}

TEST(ReminderKindOfNotification, NeedsOurPrefixAndAKnownKind) {
  struct Row {
    std::string identifier;
    std::optional<std::string_view> kind;
    std::optional<ReminderKind> result;
    const char* why;
  };
  // The identifier rows break the prefix by name, case and position; the later ones keep it intact
  // and break the kind. What follows the prefix is not checked, so the bare prefix with a known
  // kind is still accepted.
  const Row rows[] = {
      {"qlm-reminder-a9", "journal", ReminderKind::journal, "our reminder"},
      {"qlm-reminder-", "journal", ReminderKind::journal, "prefix alone still ours"},
      {"qlm-alert-crisis-5", "journal", std::nullopt, "an admin alert"},
      {"QLM-REMINDER-a9", "journal", std::nullopt, "prefix in other letter case"},
      {"x-qlm-reminder-a9", "journal", std::nullopt, "prefix not at the start"},
      {"qlm-reminder-a9", std::nullopt, std::nullopt, "kind missing"},
      {"qlm-reminder-a9", "Journal", std::nullopt, "kind in other letter case"},
      {"qlm-reminder-a9", "", std::nullopt, "kind empty"},
      {"qlm-reminder-a9", "journal ", std::nullopt, "kind with a trailing space"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reminderKind(row.identifier, row.kind), row.result) << row.why;
  }
}

TEST(ReminderNotification, KindRoundTripsThroughTheRequest) {
  // Walking allReminderKinds brings a newly added kind into this check without a new row.
  for (auto kind : allReminderKinds) {
    auto n = reminderNotification({"z1", now + 5000, kind}, now);
    EXPECT_EQ(n.userInfoKey, reminderUserInfoKindKey);
    // Just the identifier and the user-info value go back in, the same two inputs reminderKind
    // gets for a clicked notification.
    EXPECT_EQ(reminderKind(n.identifier, n.userInfoValue), kind);
  }
}

TEST(ReminderNotification, FailureLine) {
  EXPECT_EQ(reminderNotScheduledLine("UNErrorDomain", 1), "[qlm] reminder not scheduled (UNErrorDomain 1)\n");
  // The code is signed, so a negative one must keep its minus sign in the line.
  EXPECT_EQ(reminderNotScheduledLine("g-dbus-error-quark", -3),
            "[qlm] reminder not scheduled (g-dbus-error-quark -3)\n");
}

TEST(ReminderOpenAction, DecisionTable) {
  using A = ReminderOpenAction;
  struct Row {
    std::optional<std::string_view> path;
    bool onPractice;
    bool pageShown;
    A action;
    const char* why;
  };
  // Rows follow the order of the tests in reminderOpenAction. The third has no path and is off the
  // practice site, yet expects load, because the path is tested first. "/signin" off the practice
  // site expects nothing, because the site is tested before the sign-in form. The near misses
  // "/signing" and "/portalx" show that whole path segments are compared.
  const Row rows[] = {
      {std::nullopt, true, true, A::load, "no current path"},
      {"/portal", true, false, A::load, "no page shown yet"},
      {std::nullopt, false, false, A::load, "nothing at all yet"},
      {"/portal", false, true, A::nothing, "off the practice site"},
      {"/signin", false, true, A::nothing, "off-site sign-in path is not ours"},
      {"/signin", true, true, A::load, "on the sign-in form"},
      {"/signin/", true, true, A::load, "below the sign-in form"},
      {"/signin/reset", true, true, A::load, "deeper below the sign-in form"},
      {"/signing", true, true, A::nothing, "only shares the sign-in prefix"},
      {"/SIGNIN", true, true, A::nothing, "sign-in in other letter case"},
      {"/portal", true, true, A::postToPage, "on the home page"},
      {"/portal/", true, true, A::postToPage, "home page with a slash"},
      {"/portal/settings", true, true, A::postToPage, "below the home page"},
      {"/portalx", true, true, A::nothing, "only shares the home prefix"},
      {"/Portal", true, true, A::nothing, "home in other letter case"},
      {"/", true, true, A::nothing, "site root"},
      {"/admin", true, true, A::nothing, "another page"},
  };
  for (const auto& row : rows) {
    // "/portal" is the home path for the whole table, so the postToPage rows are that path itself
    // or something below it.
    EXPECT_EQ(reminderOpenAction(row.path, row.onPractice, row.pageShown, "/portal"), row.action) << row.why;
  }
}
