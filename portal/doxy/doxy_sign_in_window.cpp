/*
 * Pure arithmetic and text for the sign-in pop-up: plain numbers go in and a size, an origin or a
 * log line comes out, with no window touched.
 */
#include "portal/doxy/doxy_sign_in_window.hpp"

#include "portal/navigation/load_failure.hpp"

#include <algorithm>
#include <cmath>

namespace qlm {
namespace {

double keptWithin(std::optional<double> requested, double fallback, double minimum, double maximum) {
  // NaN has to be replaced before the clamp, because std::clamp needs ordered values and NaN
  // compares false with everything. Infinities need no such step and end on a bound.
  const double wanted = requested && !std::isnan(*requested) ? *requested : fallback;
  return std::clamp(wanted, minimum, maximum);
}

}  // namespace

Size doxySignInWindowSize(std::optional<double> requestedWidth, std::optional<double> requestedHeight) {
  return {keptWithin(requestedWidth, doxySignInWindowDefaultSize.width, doxySignInWindowMinimumSize.width,
                     doxySignInWindowMaximumSize.width),
          keptWithin(requestedHeight, doxySignInWindowDefaultSize.height, doxySignInWindowMinimumSize.height,
                     doxySignInWindowMaximumSize.height)};
}

Point doxySignInWindowOrigin(double parentX, double parentY, double parentWidth, double parentHeight,
                             const Size& size) {
  // The result is not kept on the screen: a pop-up larger than its parent starts left of and below
  // it.
  return {parentX + parentWidth * 0.5 - size.width * 0.5, parentY + parentHeight * 0.5 - size.height * 0.5};
}

std::string doxyPaneLoadFailedLogLine(std::string_view domain, long code) {
  return "[qlm] doxy pane load failed (" + printableLogField(domain) + " " + std::to_string(code) + ")";
}

}  // namespace qlm
