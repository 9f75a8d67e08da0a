#include "portal/platform/linux/toolkit/glib_main_queue.hpp"

#include <glib.h>

#include <cmath>
#include <ctime>

namespace qlm::gtk {

// The inbox lives as long as any scheduled source that points at it.
struct GlibMainQueue::Shared {
  std::mutex mutex;
  std::deque<UniqueFunction<void()>> inbox;
  guint drainSource = 0;
  bool alive = true;
  std::map<guint, bool> timers;  // main thread only
};

struct GlibMainQueue::Timer {
  std::shared_ptr<Shared> shared;
  UniqueFunction<void()> work;
  guint id = 0;
};

GlibMainQueue::GlibMainQueue() : shared_(std::make_shared<Shared>()) {}

GlibMainQueue::~GlibMainQueue() {
  std::map<guint, bool> timers;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
    shared_->inbox.clear();
    if (shared_->drainSource != 0) g_source_remove(shared_->drainSource);
    shared_->drainSource = 0;
    timers.swap(shared_->timers);
  }
  for (const auto& [id, unused] : timers) g_source_remove(id);
}

void GlibMainQueue::post(UniqueFunction<void()> work) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->alive) return;
  shared_->inbox.push_back(std::move(work));
  if (shared_->drainSource == 0) {
    auto* keep = new std::shared_ptr<Shared>(shared_);
    shared_->drainSource = g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainQueue::drain, keep,
                                           [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  }
}

// One piece of work per dispatch, so events and timers interleave as after
// each posted block; work posted meanwhile joins the end of the line.
int GlibMainQueue::drain(void* data) {
  auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
  UniqueFunction<void()> work;
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->alive || shared->inbox.empty()) {
      shared->drainSource = 0;
      return G_SOURCE_REMOVE;
    }
    work = std::move(shared->inbox.front());
    shared->inbox.pop_front();
  }
  if (work) work();
  std::lock_guard lock(shared->mutex);
  if (shared->alive && !shared->inbox.empty()) return G_SOURCE_CONTINUE;
  shared->drainSource = 0;
  return G_SOURCE_REMOVE;
}

void GlibMainQueue::postAfter(double seconds, UniqueFunction<void()> work) {
  double milliseconds = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds * 1000.0) : 0.0;
  if (milliseconds > static_cast<double>(G_MAXINT)) milliseconds = static_cast<double>(G_MAXINT);
  auto* timer = new Timer{shared_, std::move(work), 0};
  timer->id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), &GlibMainQueue::fire, timer,
                                 &GlibMainQueue::releaseTimer);
  std::lock_guard lock(shared_->mutex);
  shared_->timers[timer->id] = true;
}

int GlibMainQueue::fire(void* data) {
  auto* timer = static_cast<Timer*>(data);
  {
    std::lock_guard lock(timer->shared->mutex);
    timer->shared->timers.erase(timer->id);
  }
  if (timer->work) timer->work();
  return G_SOURCE_REMOVE;
}

void GlibMainQueue::releaseTimer(void* data) { delete static_cast<Timer*>(data); }

namespace {
std::chrono::nanoseconds bootTime() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
}  // namespace

BootClock::BootClock() : wallAtStart_(std::chrono::system_clock::now()), bootAtStart_(bootTime()) {}

std::chrono::system_clock::time_point BootClock::now() const {
  return wallAtStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(bootTime() - bootAtStart_);
}

}  // namespace qlm::gtk
