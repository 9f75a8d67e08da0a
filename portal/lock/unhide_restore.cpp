#include "portal/lock/unhide_restore.hpp"

namespace qlm {

bool restoresAtUnhide(const HiddenWindow& window, bool locked) {
  return window.shownAtHide && !(window.showsSettings && locked);
}

}  // namespace qlm
