/*
 * Checks that nowMs turns a time point into whole milliseconds since the epoch, rounding to the
 * nearest one, with mirrored rows on both sides of zero.
 */
#include "portal/bridge/message_clock.hpp"

#include <gtest/gtest.h>

using namespace qlm;
using namespace std::chrono;

TEST(MessageClock, RoundsToTheNearestMillisecondHalvesAwayFromZero) {
  struct Row {
    nanoseconds sinceEpoch;
    std::int64_t ms;
    const char* why;
  };
  const Row rows[] = {
      {nanoseconds(0), 0, "the epoch"},
      {milliseconds(1'700'000'000'123), 1'700'000'000'123, "a whole millisecond"},
      {nanoseconds(1'499'999), 1, "just under a half"},
      {nanoseconds(1'500'000), 2, "exactly a half goes up"},
      {nanoseconds(-1'499'999), -1, "before the epoch, just under a half"},
      {nanoseconds(-1'500'000), -2, "before the epoch, a half goes away from zero"},
      {nanoseconds(999'999), 1, "rounds up into the next millisecond"},
  };
  for (const auto& row : rows) {
    // Clock ticks may be coarser than nanoseconds, and the cast then truncates: in microseconds
    // 1'499'999 ns becomes 1'499, still under the half.
    const system_clock::time_point at(duration_cast<system_clock::duration>(row.sinceEpoch));
    EXPECT_EQ(nowMs(at), row.ms) << row.why;
  }
}
