/*
 * Checks how a box in page coordinates, measured from the top left, becomes a frame in a container
 * measured from the bottom left. One table drives doxyPaneFrame through scaling, clipping and the
 * inputs for which it must give no frame.
 */
#include "portal/doxy/doxy_pane_frame.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace qlm;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The zoom scales position and size before the flip: at zoom 2, top 20 and height 200 become 40
// and 400, so the frame starts at 800 - 40 - 400 = 360.
TEST(DoxyPaneFrame, ScalesClipsAndFlipsTheBox) {
  struct Row {
    DoxyPaneRect rect;
    double zoom;
    double width;
    double height;
    std::optional<Rect> frame;
    const char* why;
  };
  // Clipping keeps only the part inside the container: x -200 with width 300 leaves 100 points
  // from 0. One whole point must remain, so x 999 of 1000 still gives a frame and 999.5 gives
  // none. In the last row the inputs are finite, but 300 * 1e308 is beyond a double.
  const Row rows[] = {
      {{10, 20, 300, 200}, 1.0, 1000, 800, Rect{10, 580, 300, 200}, "plain box"},
      {{10, 20, 300, 200}, 2.0, 1000, 800, Rect{20, 360, 600, 400}, "zoom 2"},
      {{10, 20, 300, 200}, 0.5, 1000, 800, Rect{5, 690, 150, 100}, "zoom 0.5"},
      {{900, 0, 300, 200}, 1.0, 1000, 800, Rect{900, 600, 100, 200}, "clipped on the right"},
      {{-200, 0, 300, 100}, 1.0, 1000, 800, Rect{0, 700, 100, 100}, "clipped on the left"},
      {{0, 700, 100, 300}, 1.0, 1000, 800, Rect{0, 0, 100, 100}, "clipped at the bottom"},
      {{0, -150, 100, 200}, 1.0, 1000, 800, Rect{0, 750, 100, 50}, "clipped at the top"},
      {{999, 0, 300, 200}, 1.0, 1000, 800, Rect{999, 600, 1, 200}, "exactly one point visible"},
      {{999.5, 0, 300, 200}, 1.0, 1000, 800, std::nullopt, "half a point visible"},
      {{-50, -50, 40, 40}, 1.0, 1000, 800, std::nullopt, "entirely above and left"},
      {{0, -500, 100, 200}, 1.0, 1000, 800, std::nullopt, "entirely above"},
      {{1200, 0, 100, 100}, 1.0, 1000, 800, std::nullopt, "entirely right"},
      {{10, 20, 300, 200}, 0.0, 1000, 800, std::nullopt, "zoom 0"},
      {{10, 20, 300, 200}, -1.0, 1000, 800, std::nullopt, "negative zoom"},
      {{10, 20, 300, 200}, inf, 1000, 800, std::nullopt, "infinite zoom"},
      {{10, 20, 300, 200}, notANumber, 1000, 800, std::nullopt, "zoom not a number"},
      {{10, 20, 300, 200}, 1.0, 0, 0, std::nullopt, "empty container"},
      {{10, 20, 300, 200}, 1.0, notANumber, 800, std::nullopt, "container width not a number"},
      {{10, 20, 300, 200}, 1.0, 1000, inf, std::nullopt, "infinite container height"},
      {{notANumber, 20, 300, 200}, 1.0, 1000, 800, std::nullopt, "x not a number"},
      {{10, 20, 300, 200}, 1e308, 1000, 800, std::nullopt, "a zoom that overflows"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(doxyPaneFrame(row.rect, row.zoom, row.width, row.height), row.frame) << row.why;
  }
}
