#pragma once
// How often the app hands an address to the system when no user gesture
// asked for it: a backend that re-decides main-frame navigations after the
// fact (its engine names no frame) would otherwise let a frame open the
// browser over and over.
#include <cstdint>
#include <optional>

namespace qlm {

inline constexpr std::int64_t unaskedHandoffIntervalMs = 5000;

// `lastMs`: when the last such hand-off went (none: never). A clock that went
// back lets the hand-off go rather than holding every later one back.
inline bool unaskedHandoffAllowed(std::optional<std::int64_t> lastMs, std::int64_t nowMs) {
  return !lastMs || nowMs < *lastMs || nowMs - *lastMs >= unaskedHandoffIntervalMs;
}

}  // namespace qlm
