/*
 * Runs queued work on its own thread, one item at a time. The mutex guards the queue and both
 * flags, and is released while an item runs, so work may itself queue more work.
 */
#include "uninstaller/controller/serial_queue.hpp"

namespace qlm {

// The thread starts using the other members at once, so thread_ must stay declared last.
SerialQueue::SerialQueue() : thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::run(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

bool SerialQueue::busy() const {
  std::lock_guard lock(mutex_);
  return running_ || !work_.empty();
}

void SerialQueue::loop() {
  while (true) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
      // Tested before the queue, so stopping wins over waiting work.
      if (stopping_) return;
      next = std::move(work_.front());
      work_.pop_front();
      running_ = true;
    }
    next();
    std::lock_guard lock(mutex_);
    running_ = false;
  }
}

}  // namespace qlm
