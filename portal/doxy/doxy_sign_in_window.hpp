#pragma once
// The pure side of the pane host: the "Doxy sign-in" pop-up's size and
// place, the texts of its windows and sheets, and its one log line.
#include "portal/core/geometry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view doxySignInWindowTitle = "Doxy sign-in";
inline constexpr std::string_view doxyPaneAlertTitle = "Doxy";
inline constexpr std::string_view doxyPaneAlertConfirm = "OK";
inline constexpr std::string_view doxyPaneAlertCancel = "Cancel";

inline constexpr double doxyPaneLoadTimeoutSeconds = 60;
// A pop-up back on a room waits this long before the pane takes over.
inline constexpr double doxySignInHandBackSeconds = 1.5;

inline constexpr Size doxySignInWindowDefaultSize{500, 640};
inline constexpr Size doxySignInWindowMinimumSize{360, 420};
inline constexpr Size doxySignInWindowMaximumSize{900, 900};

// The page's requested size, or the default, kept within the minimum and
// maximum; a request that is not a number counts as none.
Size doxySignInWindowSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight);

// Bottom-left corner that centres the pop-up on the asking window's frame.
Point doxySignInWindowOrigin(double parentX, double parentY, double parentWidth, double parentHeight, const Size& size);

// "[qlm] doxy pane load failed (" + domain + " " + code + ")"; the writer adds the line feed.
std::string doxyPaneLoadFailedLogLine(std::string_view domain, long code);

}  // namespace qlm
