/*
 * Checks the pop-up's arithmetic and its log line with literal numbers instead of the header's
 * constants, so a changed default or bound shows up as a failure.
 */
#include "portal/doxy/doxy_sign_in_window.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace qlm;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// Width and height are settled apart: a request of 200 with no height gives the minimum width 360
// beside the default height 640.
TEST(DoxySignInWindow, SizeIsTheRequestOrTheDefaultKeptWithinBounds) {
  struct Row {
    std::optional<double> width, height;
    Size size;
    const char* why;
  };
  // Zero and negative requests count as real ones and rise to the minimum; only a missing value or
  // NaN takes the default.
  const Row rows[] = {
      {200, std::nullopt, {360, 640}, "narrow request, no height"},
      {std::nullopt, std::nullopt, {500, 640}, "nothing requested"},
      {600, 700, {600, 700}, "fits as asked"},
      {360, 420, {360, 420}, "exactly the minimum"},
      {359, 419, {360, 420}, "one under the minimum"},
      {900, 900, {900, 900}, "exactly the maximum"},
      {901, 901, {900, 900}, "one over the maximum"},
      {0, -5, {360, 420}, "zero and negative"},
      {inf, -inf, {900, 420}, "infinities are kept within"},
      {notANumber, notANumber, {500, 640}, "not a number counts as none"},
  };
  for (const auto& row : rows) EXPECT_EQ(doxySignInWindowSize(row.width, row.height), row.size) << row.why;
}

TEST(DoxySignInWindow, CentredOnTheAskingWindow) {
  EXPECT_EQ(doxySignInWindowOrigin(100, 50, 1200, 800, {360, 640}), (Point{520, 130}));
  // Half the parent less half the pop-up: 150 - 250 = -100 and 150 - 320 = -170.
  EXPECT_EQ(doxySignInWindowOrigin(0, 0, 300, 300, {500, 640}), (Point{-100, -170}))
      << "a pop-up larger than its window overhangs it evenly";
}

TEST(DoxySignInWindow, LoadFailureLogLine) {
  EXPECT_EQ(doxyPaneLoadFailedLogLine("NSURLErrorDomain", -1003),
            "[qlm] doxy pane load failed (NSURLErrorDomain -1003)");
  // A line feed in the domain must not split the entry in two, so it is printed as a question
  // mark.
  EXPECT_EQ(doxyPaneLoadFailedLogLine("a\nb", 7), "[qlm] doxy pane load failed (a?b 7)") << "one line";
}
