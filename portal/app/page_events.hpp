#pragma once
// The two events the app raises in the page. Values travel as named script
// arguments, never inside the script text, so no path or target can change it.
#include <string_view>

namespace qlm {

inline constexpr std::string_view dockOpenEvent = "qlm-desktop-dock-open";

inline constexpr std::string_view reminderOpenScript =
    "window.dispatchEvent(new CustomEvent(name, { detail: { v: 1, type: \"open\", path: path } }));";
inline constexpr std::string_view goScript =
    "window.dispatchEvent(new CustomEvent(name, { detail: { v: 1, type: \"go\", target: target } }));";

}  // namespace qlm
