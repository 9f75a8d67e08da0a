#include "portal/doxy/doxy_pane_frame.hpp"

#include <cmath>

namespace qlm {
namespace {

struct Span {
  double start;
  double end;
  double length;
};

// One axis: scaled, clipped to [0, limit]; nothing when under one point.
std::optional<Span> visibleSpan(double origin, double size, double zoom, double limit) {
  double start = origin * zoom;
  if (!(start >= 0)) start = 0;  // negative or not a number
  double end = (origin + size) * zoom;
  if (end > limit) end = limit;
  const double length = end - start;
  if (!(length >= 1)) return std::nullopt;  // also refuses not a number
  return Span{start, end, length};
}

}  // namespace

std::optional<Rect> doxyPaneFrame(const DoxyPaneRect& rect, double pageZoom, double containerWidth,
                                  double containerHeight) {
  if (!std::isfinite(pageZoom) || !(pageZoom > 0)) return std::nullopt;
  // A container without a real size would give a frame of not-a-number.
  if (!std::isfinite(containerWidth) || !std::isfinite(containerHeight)) return std::nullopt;
  auto horizontal = visibleSpan(rect.x, rect.width, pageZoom, containerWidth);
  if (!horizontal) return std::nullopt;
  auto vertical = visibleSpan(rect.y, rect.height, pageZoom, containerHeight);
  if (!vertical) return std::nullopt;
  return Rect{horizontal->start, containerHeight - vertical->end, horizontal->length, vertical->length};
}

}  // namespace qlm
