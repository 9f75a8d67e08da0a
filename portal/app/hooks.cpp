// Calls into features that come later; each does nothing until its feature fills it.
#include "portal/app/app_delegate.hpp"

namespace qlm {

void AppDelegate::refreshSettingsStatus() {
  if (hooks_.refreshSettingsStatus) hooks_.refreshSettingsStatus();
}

}  // namespace qlm
