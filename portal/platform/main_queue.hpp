#pragma once
// The main thread's queue and the wall clock.
#include "portal/platform/once.hpp"

#include <chrono>

namespace qlm {

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // From any thread: runs `work` on the main thread, after the current event.
  virtual void post(UniqueFunction<void()> work) = 0;
  // Main thread: runs `work` on the main thread `seconds` from now.
  virtual void postAfter(double seconds, UniqueFunction<void()> work) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

}  // namespace qlm
