#pragma once
// Work that may block (keychain reads and removals) off the main thread, at
// the priority of work the user asked for. Pieces run one at a time in the
// order given; they reach app state only by posting to the main queue.
#include "portal/platform/once.hpp"

namespace qlm {

class BackgroundQueue {
 public:
  virtual ~BackgroundQueue() = default;
  // From the main thread.
  virtual void async(UniqueFunction<void()> work) = 0;
};

}  // namespace qlm
