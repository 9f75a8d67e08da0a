#pragma once
// Turning the app's menu data into GTK's terms, without GTK: the keyboard
// accelerator of a key equivalent and the sections between separators.
#include "portal/platform/menu.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qlm::gtk {

// "<Control>comma", "<Control><Shift>z", "<Control><Alt>h"; none for a key
// that has no single-character form. Command becomes Control.
std::optional<std::string> acceleratorFor(const KeyEquivalent& key);

// The items of one menu split at separators, without empty sections and
// without items that mean nothing on this desktop (the services menu).
std::vector<std::vector<const MenuItem*>> menuSections(const std::vector<MenuItem>& items);

// Editing and window commands that the focused widget already answers to by
// its own keys: their accelerators are shown, not taken from the widget.
bool acceleratorShownOnly(MenuAction action);

}  // namespace qlm::gtk
