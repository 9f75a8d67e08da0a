#pragma once
// Where the controller's work runs, as a contract: the program gives it a
// background thread and the GLib main loop, tests give it queues they step.
#include <functional>

namespace qlm {

// Where the controller's work runs: one serial background queue for
// discovery and the removal run, and the main thread for every control.
class TaskQueues {
 public:
  virtual ~TaskQueues() = default;
  virtual void runInBackground(std::function<void()> work) = 0;
  // May be called from any thread; runs `work` later on the main thread.
  virtual void runOnMain(std::function<void()> work) = 0;
};

}  // namespace qlm
