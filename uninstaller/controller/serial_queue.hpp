#pragma once
// One background thread running work in the order it was queued.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qlm {

class SerialQueue {
 public:
  SerialQueue();
  // Finishes the work already running, drops the rest, and joins.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void run(std::function<void()> work);
  // True while work is queued or running.
  bool busy() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qlm
