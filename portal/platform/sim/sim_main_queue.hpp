#pragma once
// A main queue and a clock that a test steps by hand. Other threads may post
// (the inbox is locked); only the test's thread runs the work.
#include "portal/platform/main_queue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace qlm::sim {

class SimClock : public Clock {
 public:
  SimClock();
  std::chrono::system_clock::time_point now() const override { return now_; }
  void set(std::chrono::system_clock::time_point when) { now_ = when; }
  void advance(double seconds);

 private:
  std::chrono::system_clock::time_point now_;
};

class SimMainQueue : public MainQueue {
 public:
  explicit SimMainQueue(SimClock& clock) : clock_(clock) {}
  void post(UniqueFunction<void()> work) override;
  void postAfter(double seconds, UniqueFunction<void()> work) override;

  // Runs all work that is due, including work posted meanwhile; how many ran.
  std::size_t runUntilIdle();
  // Moves the clock on, running each delayed piece of work at its own time.
  void advance(double seconds);
  std::size_t delayedCount() const { return delayed_.size(); }
  // Blocks (real time, bounded) until some thread has posted work.
  bool waitForPost(std::chrono::milliseconds timeout);

 private:
  struct Delayed {
    std::chrono::system_clock::time_point due;
    std::uint64_t order;
    UniqueFunction<void()> work;
  };
  bool runOneImmediate();
  bool runOneDue(std::chrono::system_clock::time_point limit);

  SimClock& clock_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<UniqueFunction<void()>> inbox_;
  std::vector<Delayed> delayed_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace qlm::sim
