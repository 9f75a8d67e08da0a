#pragma once
// Which menu actions still work under the lock cover: only those that move,
// hide or end the app's windows. Every other item is shown disabled then, so
// the menu bar, the shortcuts and a screen reader say what really happens.
#include "portal/platform/menu.hpp"

namespace qlm {

bool lockAllowsMenuAction(MenuAction action);

}  // namespace qlm
