#pragma once
// The main queue on the GLib main context, and the clock the app measures
// absences with.
#include "portal/platform/main_queue.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace qlm::gtk {

// Work posted from any thread runs on the default main context in the order
// it was posted; delayed work runs on its own timer. Nothing runs after the
// queue is gone.
class GlibMainQueue : public MainQueue {
 public:
  GlibMainQueue();
  ~GlibMainQueue() override;
  GlibMainQueue(const GlibMainQueue&) = delete;
  GlibMainQueue& operator=(const GlibMainQueue&) = delete;

  void post(UniqueFunction<void()> work) override;
  void postAfter(double seconds, UniqueFunction<void()> work) override;

 private:
  struct Shared;
  struct Timer;
  static int drain(void* data);
  static int fire(void* data);
  static void releaseTimer(void* data);

  std::shared_ptr<Shared> shared_;
};

// Wall-clock time that follows the boot clock: it keeps counting while the
// machine sleeps (an absence spans the sleep) and ignores later changes of
// the system's clock setting, so an absence cannot be shortened by one.
class BootClock : public Clock {
 public:
  BootClock();
  std::chrono::system_clock::time_point now() const override;

 private:
  std::chrono::system_clock::time_point wallAtStart_;
  std::chrono::nanoseconds bootAtStart_;
};

}  // namespace qlm::gtk
