/*
 * Finds the neighbouring zoom by taking the first step past the current one, which works only
 * while pageZoomSteps stays in ascending order.
 */
#include "portal/bridge/page_zoom.hpp"

namespace qlm {
namespace {

constexpr double tolerance = 0.001;

}  // namespace

double pageZoom(PageZoomChange after, double from) {
  switch (after) {
    case PageZoomChange::actualSize: return 1.0;
    case PageZoomChange::zoomIn: {
      // From 1.0995 x is 1.1005, so 1.1 is passed over and 1.25 returned.
      const double x = from + tolerance;
      for (double step : pageZoomSteps) {
        if (step > x) return step;
      }
      // At 3.0 or above no step qualifies, so the result is 3.0.
      return pageZoomSteps.back();
    }
    case PageZoomChange::zoomOut: {
      const double x = from - tolerance;
      for (auto it = pageZoomSteps.rbegin(); it != pageZoomSteps.rend(); ++it) {
        if (*it < x) return *it;
      }
      return pageZoomSteps.front();
    }
  }
  return 1.0;
}

}  // namespace qlm
