#pragma once
// The lock cover's look as data; each backend draws it over a window's content.
#include "portal/core/site_values.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace qlm {

struct LockCoverLook {
  Rgb background{0.078, 0.129, 0.212};  // opaque sRGB
  std::string label = "Locked";
  double labelFontSize = 15;
  bool labelSemibold = true;
  double labelHeight = 24;
  std::string buttonTitle = "Unlock";
  // Gap between the label's bottom edge and the button, which sits centred below it.
  double buttonGap = 12;
};

// What a cover reports. Key codes are the 16-bit virtual key codes of the
// core's key rule (Return 36, keypad Enter 76); a backend maps its own keys.
// Every key press is swallowed by the cover whatever the answer.
struct LockCoverEvents {
  std::function<void(std::uint16_t keyCode)> keyDown;
  std::function<void()> unlockPressed;
};

class LockCover {
 public:
  virtual ~LockCover() = default;
  // Takes the keyboard of its window.
  virtual void makeFirstResponder() = 0;
  virtual void remove() = 0;
};

}  // namespace qlm
