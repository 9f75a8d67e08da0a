#pragma once
// The system's signs that the user went away or came back.
#include <memory>

namespace qlm {

class Window;

enum class AwaySignal {
  applicationHidden,
  applicationUnhidden,
  applicationBecameActive,
  mainWindowMiniaturized,
  mainWindowDeminiaturized,
  willSleep,  // the machine or its screens
  didWake,    // the machine or its screens
  screenLocked,
  screenUnlocked,
};

// Delivered on the main queue.
class AwayObserver {
 public:
  virtual ~AwayObserver() = default;
  virtual void awaySignal(AwaySignal signal) = 0;
};

class AwaySignalSource {
 public:
  virtual ~AwaySignalSource() = default;
  // Once at launch, after the main window exists; the observer is held weakly.
  virtual void observe(std::weak_ptr<AwayObserver> observer, std::shared_ptr<Window> mainWindow) = 0;
};

}  // namespace qlm
