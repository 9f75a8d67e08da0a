/*
 * Steps work by hand in simulated time. Immediate work waits in a locked inbox that other threads
 * may fill; delayed work sits in an unlocked list, so postAfter belongs on the thread that runs
 * the queue. Inbox work goes first, and delayed work runs only when the inbox is empty.
 */
#include "portal/platform/sim/sim_main_queue.hpp"

#include <algorithm>

namespace qlm::sim {

namespace {
std::chrono::system_clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

// A fixed start, so runs are repeatable: 2026-03-02 09:00:00 UTC.
SimClock::SimClock() : now_(std::chrono::system_clock::time_point(std::chrono::seconds(1772442000))) {}

void SimClock::advance(double seconds) { now_ += toDuration(seconds); }

void SimMainQueue::post(UniqueFunction<void()> work) {
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(work));
  }
  posted_.notify_all();
}

void SimMainQueue::postAfter(double seconds, UniqueFunction<void()> work) {
  delayed_.push_back({clock_.now() + toDuration(seconds), nextOrder_++, std::move(work)});
}

bool SimMainQueue::runOneImmediate() {
  UniqueFunction<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (inbox_.empty()) return false;
    work = std::move(inbox_.front());
    inbox_.pop_front();
  }
  // Runs after the lock is released, because the work may itself call post, which takes the same
  // mutex.
  work();
  return true;
}

bool SimMainQueue::runOneDue(std::chrono::system_clock::time_point limit) {
  auto earliest = std::min_element(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
    // Pieces due at the same time run in the order they were posted.
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  if (earliest == delayed_.end() || earliest->due > limit) return false;
  if (earliest->due > clock_.now()) clock_.set(earliest->due);
  auto work = std::move(earliest->work);
  // Erased before it runs, since the work may call postAfter and invalidate the iterator.
  delayed_.erase(earliest);
  work();
  return true;
}

std::size_t SimMainQueue::runUntilIdle() {
  std::size_t ran = 0;
  while (runOneImmediate() || runOneDue(clock_.now())) ++ran;
  return ran;
}

void SimMainQueue::advance(double seconds) {
  const auto target = clock_.now() + toDuration(seconds);
  // With advance(10), work due at 3 that posts more work after 4 sees that run at 7; the clock
  // then ends at 10.
  runUntilIdle();
  while (runOneDue(target)) runUntilIdle();
  clock_.set(target);
  runUntilIdle();
}

bool SimMainQueue::waitForPost(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
}

}  // namespace qlm::sim
