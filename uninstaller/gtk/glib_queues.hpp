#pragma once
// The controller's queues in the GTK program: one serial background thread,
// and the GLib main loop for the main thread.
#include "uninstaller/controller/serial_queue.hpp"
#include "uninstaller/controller/task_queues.hpp"

namespace qlm {

class GlibQueues final : public TaskQueues {
 public:
  void runInBackground(std::function<void()> work) override;
  void runOnMain(std::function<void()> work) override;
  bool backgroundBusy() const { return background_.busy(); }

 private:
  SerialQueue background_;
};

}  // namespace qlm
