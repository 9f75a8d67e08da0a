#pragma once
// The clock that page messages are judged by: milliseconds since 1970 UTC,
// rounded to the nearest whole millisecond, halves away from zero.
#include <chrono>
#include <cstdint>

namespace qlm {

std::int64_t nowMs(std::chrono::system_clock::time_point now);

}  // namespace qlm
