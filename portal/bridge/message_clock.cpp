#include "portal/bridge/message_clock.hpp"

namespace qlm {

std::int64_t nowMs(std::chrono::system_clock::time_point now) {
  // Whole nanoseconds, so the rounding is exact at every instant.
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  constexpr std::int64_t perMs = 1'000'000;
  std::int64_t ms = nanoseconds / perMs;
  const std::int64_t rest = nanoseconds % perMs;
  if (rest >= perMs / 2) ++ms;
  if (rest <= -perMs / 2) --ms;
  return ms;
}

}  // namespace qlm
