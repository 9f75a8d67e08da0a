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

// The keys of an item on this desktop, the first one shown in the menu:
// GNOME's conventions where they differ from the item's own key (Ctrl+= and
// the keypad for zoom, Alt+Left/Right for Back/Forward, F1 for Help), the
// item's own key after them where it clashes with nothing, and none for
// another platform's habits that clash here (Ctrl+H to hide, Ctrl+M to
// minimize).
std::vector<std::string> acceleratorsFor(const MenuItem& item);

// The Keyboard Shortcuts window's key: Ctrl+?.
inline constexpr const char* shortcutsWindowAccelerator = "<Control>question";

// A menu's title with its access key on the first letter ("_File"); the
// title's own underscores stay text.
std::string mnemonicTitle(const std::string& title);
// A label's underscores as text, for a label GTK reads access keys in.
std::string literalLabel(const std::string& title);

// The items of one menu split at separators, without empty sections and
// without items that mean nothing on this desktop (the services menu).
std::vector<std::vector<const MenuItem*>> menuSections(const std::vector<MenuItem>& items);

// Editing and window commands that the focused widget already answers to by
// its own keys: their accelerators are shown, not taken from the widget.
bool acceleratorShownOnly(MenuAction action);

}  // namespace qlm::gtk
