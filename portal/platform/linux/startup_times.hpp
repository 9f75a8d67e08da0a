#pragma once
// Start-up timing for bench/startup. With QLM_STARTUP_TIMES=1 in the
// environment each step on the way to the first page writes one line,
// "[qlm] start-up <step> <seconds since the epoch>", to stderr; the web
// process's bridge extension writes its own. Off unless asked for, and the
// lines name steps only, never a page or its content.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qlm::linux_backend {

inline bool startupTimesOn() {
  static const bool on = [] {
    const char* value = std::getenv("QLM_STARTUP_TIMES");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on;
}

// The wall clock, which the benchmark shares with the page's own timing.
inline void startupTime(const char* step) {
  if (!startupTimesOn()) return;
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "[qlm] start-up %s %.6f\n", step, now);
}

}  // namespace qlm::linux_backend
