/*
 * Defines the two flavors as shared constant records and decides whether a path belongs to a
 * flavor's pages. showsPage first refuses paths that another program could read differently, and
 * only then compares the rest with the page list by whole segments.
 */
#include "portal/core/app_flavor.hpp"

#include <algorithm>

namespace qlm {

const AppFlavor& AppFlavor::client() {
  // Built on the first call and shared from then on, so the returned reference stays valid and
  // callers wanting a variant must copy it.
  static const AppFlavor flavor{
      .id = "client",
      .name = "Quellmoor",
      .homePath = "/portal",
      .pages = {"/portal", "/signin", "/checkout", "/account-deleted"},
      .lockReason = "unlock your Quellmoor Client Portal",
      .reminders = true,
      .staffDeviceKeys = false,
      .deviceGrant = true,
      .adminAlerts = false,
      .helpPath = "/help",
      .holdsCaptureAtLock = false,
      .nativeDoxyPane = false,
  };
  return flavor;
}

const AppFlavor& AppFlavor::admin() {
  static const AppFlavor flavor{
      .id = "admin",
      .name = "Quellmoor Admin",
      .homePath = "/admin",
      .pages = {"/admin", "/signin"},
      .lockReason = "unlock the Quellmoor Admin Portal",
      .reminders = false,
      .staffDeviceKeys = true,
      .deviceGrant = false,
      .adminAlerts = true,
      .helpPath = std::nullopt,
      .holdsCaptureAtLock = true,
      .nativeDoxyPane = true,
  };
  return flavor;
}

namespace {
bool isEncodedDot(std::string_view text, std::size_t at) {
  // substr shortens its result near the end of the text, so a cut-off "%2" simply doesn't match;
  // the position itself must not lie past the end.
  return text.substr(at, 3) == "%2e" || text.substr(at, 3) == "%2E";
}

// A segment that is "." or "..", written plainly or with its dots encoded.
bool isDotSegment(std::string_view segment) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < segment.size();) {
    if (segment[i] == '.') {
      ++i;
    } else if (isEncodedDot(segment, i)) {
      i += 3;
    } else {
      return false;
    }
    ++dots;
  }
  // An empty segment has zero dots and three dots are an ordinary name, so neither counts.
  return dots == 1 || dots == 2;
}

// What a server or proxy on the way may read as another path than the one
// compared here: an encoded slash or backslash, a backslash, a dot segment.
bool hasAmbiguousSeparator(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') return true;
    if (path[i] == '%' && i + 2 < path.size()) {
      // Setting bit 0x20 lowercases a letter, so "%2F" and "%2f" both match, as do "%5C" and
      // "%5c".
      const char a = path[i + 1], b = static_cast<char>(path[i + 2] | 0x20);
      if ((a == '2' && b == 'f') || (a == '5' && b == 'c')) return true;
    }
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash find returns npos, and min turns that into the end of the path. In
    // "/a/.." the segments are "", "a" and "..", and the last one is caught.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (isDotSegment(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

bool AppFlavor::showsPage(std::string_view path) const {
  if (hasAmbiguousSeparator(path)) return false;
  for (const auto& page : pages) {
    if (path == page) return true;
    // The character after the page must be a slash, so "/admin" covers "/admin/patients" but not
    // "/administrator".
    if (path.size() > page.size() && path.starts_with(page) && path[page.size()] == '/') return true;
  }
  return false;
}

}  // namespace qlm
