// Hand-offs to the system that no user gesture asked for go at most once
// per interval.
#include "portal/navigation/handoff_limit.hpp"

#include <gtest/gtest.h>

namespace qlm {
namespace {

TEST(UnaskedHandoff, GoesAtMostOncePerInterval) {
  struct Row {
    std::optional<std::int64_t> last;
    std::int64_t now;
    bool allowed;
    const char* why;
  };
  const Row rows[] = {
      {std::nullopt, 0, true, "the first one goes"},
      {1000, 1000, false, "the same moment: held back"},
      {1000, 1000 + unaskedHandoffIntervalMs - 1, false, "one millisecond short of the interval"},
      {1000, 1000 + unaskedHandoffIntervalMs, true, "exactly the interval later"},
      {1000, 999, true, "a clock that went back never holds every later one back"},
  };
  for (const Row& row : rows) EXPECT_EQ(unaskedHandoffAllowed(row.last, row.now), row.allowed) << row.why;
}

}  // namespace
}  // namespace qlm
