/*
 * Checks how a reminder's due time in milliseconds becomes a calendar time in whole seconds, and
 * how its application, request and due time form a unit name.
 */
#include "portal/platform/linux/gtk/user_timers.hpp"

#include <gtest/gtest.h>

namespace qlm::gtk {
namespace {

TEST(UserTimers, TheCalendarTimeIsTheWholeUtcSecondAtOrAfterTheDueTime) {
  struct Row {
    std::int64_t dueMs;
    const char* calendar;
    const char* why;
  };
  // The first due time is exactly 09:00:00. One millisecond more gives 09:00:01, and 59,999 more,
  // which is 09:00:59.999, gives 09:01:00.
  const Row rows[] = {
      {1772442000000, "2026-03-02 09:00:00 UTC", "a whole second stays"},
      {1772442000001, "2026-03-02 09:00:01 UTC", "never before its time"},
      {1772442059999, "2026-03-02 09:01:00 UTC", "rounds up across the minute"},
      {1798761599500, "2027-01-01 00:00:00 UTC", "and across the year"},
  };
  for (const auto& row : rows) EXPECT_EQ(userTimerCalendar(row.dueMs), row.calendar) << row.why;
}

TEST(UserTimers, UnitNamesHoldOnlyPlainCharactersAndDifferByDueTime) {
  EXPECT_EQ(userTimerUnit("org.quellmoor.portal", "qlm-reminder-a1", 5), "org.quellmoor.portal-qlm-reminder-a1-5");
  // The slash and the space each turn into a hyphen.
  EXPECT_EQ(userTimerUnit("org.quellmoor.portal", "qlm-reminder-a/b c", 5), "org.quellmoor.portal-qlm-reminder-a-b-c-5")
      << "no path or space reaches the unit name";
  EXPECT_NE(userTimerUnit("x", "qlm-reminder-a", 5), userTimerUnit("x", "qlm-reminder-a", 6))
      << "a replaced request gets a new timer, not the stopping one";
}

}  // namespace
}  // namespace qlm::gtk
