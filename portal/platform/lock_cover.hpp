#pragma once
// The lock cover's look as data (the lock rules fill it in); each backend
// draws it over a window's content.
#include "portal/core/colour.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace qlm {

struct LockCoverLook {
  Colour background;  // opaque sRGB
  Colour textColour;
  std::string title;
  double titleFontSize = 0;
  int titleFontWeight = 400;  // 100 to 900
  std::string buttonTitle;
};

// What a cover reports. Key codes are the 16-bit virtual key codes of the
// core's key rule (Return 36, keypad Enter 76); a backend maps its own keys.
// The cover swallows every key press whatever the answer.
struct LockCoverEvents {
  std::function<void(std::uint16_t keyCode)> keyDown;
  std::function<void()> unlockPressed;
};

class LockOverlayView {
 public:
  virtual ~LockOverlayView() = default;
  // Takes the keyboard of its window.
  virtual void makeFirstResponder() = 0;
  virtual void remove() = 0;
};

}  // namespace qlm
