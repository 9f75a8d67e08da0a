#pragma once
// Where the pane sits in the main window: the console's box scaled by the
// page zoom, clipped to the container and flipped to bottom-up coordinates.
#include "portal/doxy/doxy_pane_message.hpp"

#include <optional>

namespace qlm {

// In the container's coordinates, origin at its bottom-left corner.
// Nothing when the zoom is not positive and finite, or when less than one
// point of the box is visible in either direction (the pane is then hidden).
std::optional<Rect> doxyPaneFrame(const DoxyPaneRect& rect, double pageZoom, double containerWidth,
                                  double containerHeight);

}  // namespace qlm
