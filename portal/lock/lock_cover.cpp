/*
 * Decides which keys ask to unlock and places the cover's label and button; the button's frame is
 * derived from the label's.
 */
#include "portal/lock/lock_cover.hpp"

#include <algorithm>

namespace qlm {

bool lockCoverKeyAsksToUnlock(std::uint16_t keyCode) {
  return std::find(lockCoverUnlockKeyCodes.begin(), lockCoverUnlockKeyCodes.end(), keyCode) !=
         lockCoverUnlockKeyCodes.end();
}

Rect lockCoverTitleFrame(double coverWidth, double coverHeight) {
  return {0.0, coverHeight * 0.5 - lockCoverTitleDrop, coverWidth, lockCoverTitleHeight};
}

Rect lockCoverButtonFrame(double coverWidth, const Rect& title, double buttonWidth, double buttonHeight) {
  // y is a bottom edge, so the button's own height comes off along with the gap.
  return {(coverWidth - buttonWidth) * 0.5, title.y - buttonHeight - lockCoverButtonGap, buttonWidth, buttonHeight};
}

}  // namespace qlm
