#pragma once
// A serial work queue on a thread of its own: work runs one piece at a time in
// the order it was posted. Work still waiting when the queue goes is dropped
// (on the destroying thread), so its Once answers give their fallbacks.
#include "portal/platform/once.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qlm {

class SerialWorkQueue {
 public:
  explicit SerialWorkQueue(std::string label)
      : label_(std::move(label)), state_(std::make_shared<State>()), thread_([state = state_] { drain(*state); }) {}
  SerialWorkQueue(const SerialWorkQueue&) = delete;
  SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;
  ~SerialWorkQueue() {
    std::deque<UniqueFunction<void()>> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      dropped.swap(state_->waiting);
    }
    state_->ready.notify_all();
    // Let go from inside its own work, the thread ends by itself once that work returns.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  const std::string& label() const { return label_; }

  // From any thread.
  void post(UniqueFunction<void()> work) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stopping) return;
      state_->waiting.push_back(std::move(work));
    }
    state_->ready.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<UniqueFunction<void()>> waiting;
    bool stopping = false;
  };

  static void drain(State& state) {
    for (;;) {
      UniqueFunction<void()> next;
      {
        std::unique_lock lock(state.mutex);
        state.ready.wait(lock, [&] { return state.stopping || !state.waiting.empty(); });
        if (state.stopping) return;
        next = std::move(state.waiting.front());
        state.waiting.pop_front();
      }
      next();
    }
  }

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace qlm
