#pragma once
// The View menu's zoom steps.
#include <array>

namespace qlm {

enum class PageZoomChange { zoomIn, zoomOut, actualSize };

inline constexpr std::array<double, 13> pageZoomSteps{0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                      1.25, 1.5,  1.75, 2.0, 2.5, 3.0};

// The next step in the chosen direction; a zoom within 0.001 of a step counts
// as on it, so rounding noise never keeps the zoom where it is.
double pageZoom(PageZoomChange after, double from);

}  // namespace qlm
