/*
 * Checks that zooming moves to the next step above or below the current factor and stops at 0.5
 * and 3.0, while actualSize gives 1.0 from anywhere. Factors that lie on no step are covered too.
 */
#include "portal/bridge/page_zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qlm;

TEST(PageZoom, MovesToTheNextStepInTheChosenDirection) {
  using enum PageZoomChange;
  struct Row {
    PageZoomChange change;
    double from;
    double result;
    const char* why;
  };
  // A factor close to a step counts as being on it: 0.9995 zooms in to 1.1, while 0.995 is too far
  // from 1.0 and moves there first. NaN compares false with each step, so the search finds none
  // and ends at the limit of its direction.
  const Row rows[] = {
      {zoomIn, 1.0, 1.1, "on a step"},
      {zoomIn, 1.05, 1.1, "between steps"},
      {zoomIn, 0.9995, 1.1, "within the tolerance of 1.0"},
      {zoomIn, 0.995, 1.0, "outside the tolerance of 1.0"},
      {zoomIn, 0.5, 0.67, "from the smallest step"},
      {zoomIn, 0.1, 0.5, "below every step"},
      {zoomIn, 2.5, 3.0, "to the largest step"},
      {zoomIn, 3.0, 3.0, "at the largest step"},
      {zoomIn, 3.2, 3.0, "above every step"},
      {zoomIn, 1.1 + 1e-12, 1.25, "rounding noise above a step"},
      {zoomOut, 1.0, 0.9, "on a step"},
      {zoomOut, 0.67, 0.5, "to the smallest step"},
      {zoomOut, 0.5, 0.5, "at the smallest step"},
      {zoomOut, 0.3, 0.5, "below every step"},
      {zoomOut, 1.3, 1.25, "between steps"},
      {zoomOut, 1.0005, 0.9, "within the tolerance of 1.0"},
      {zoomOut, 3.0, 2.5, "from the largest step"},
      {zoomOut, 5.0, 3.0, "above every step"},
      {zoomIn, std::nan(""), 3.0, "not a number: no step is greater"},
      {zoomOut, std::nan(""), 0.5, "not a number: no step is smaller"},
      {actualSize, 2.5, 1.0, "back to actual size"},
      {actualSize, 0.5, 1.0, "from the smallest"},
  };
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(pageZoom(row.change, row.from), row.result) << row.why;
}
