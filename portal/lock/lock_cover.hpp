#pragma once
// The cover over a locked window, as data a backend renders: its keys, its
// colours and texts, and where the label and the button sit.
#include "portal/core/colour.hpp"
#include "portal/core/geometry.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace qlm {

// macOS virtual key codes of Return and the keypad's Enter; backends map
// their own key events onto these so one rule decides.
inline constexpr std::array<std::uint16_t, 2> lockCoverUnlockKeyCodes{36, 76};

// Every other key on the cover is swallowed.
bool lockCoverKeyAsksToUnlock(std::uint16_t keyCode);

// Opaque sRGB, so nothing of the page shows through.
inline constexpr Colour lockCoverBackground{0.078, 0.129, 0.212, 1.0};
inline constexpr Colour lockCoverTextColour{1.0, 1.0, 1.0, 1.0};

inline constexpr std::string_view lockCoverTitle = "Locked";
inline constexpr std::string_view lockCoverButtonTitle = "Unlock";
inline constexpr double lockCoverTitleFontSize = 15.0;  // points, system font
inline constexpr int lockCoverTitleFontWeight = 600;    // semibold on the 100-900 scale
inline constexpr double lockCoverTitleHeight = 24.0;
inline constexpr double lockCoverTitleDrop = 12.0;  // label's bottom below the middle
inline constexpr double lockCoverButtonGap = 12.0;  // button's top below the label

// AppKit resizing masks of the three elements, for a backend that has them:
// cover follows width and height; label follows width with flexible top and
// bottom; button keeps its size with all four margins flexible.
inline constexpr unsigned lockCoverResizingMask = 18;
inline constexpr unsigned lockCoverTitleResizingMask = 42;
inline constexpr unsigned lockCoverButtonResizingMask = 45;

// Frames below are in bottom-up coordinates inside the cover, origin at its bottom-left corner.
// The "Locked" label: full width, centred vertically.
Rect lockCoverTitleFrame(double coverWidth, double coverHeight);
// The "Unlock" button at its fitted size, centred, 12 points below the label.
Rect lockCoverButtonFrame(double coverWidth, const Rect& title, double buttonWidth, double buttonHeight);

}  // namespace qlm
