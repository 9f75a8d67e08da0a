#pragma once
// The two apps built from one source: which pages are their own and which
// features they carry. Exactly one flavor is active in a built program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

struct AppFlavor {
  std::string id;
  std::string name;
  std::string homePath;
  std::vector<std::string> pages;
  std::string lockReason;
  bool reminders = false;
  bool staffDeviceKeys = false;
  bool deviceGrant = false;
  bool adminAlerts = false;
  std::optional<std::string> helpPath;
  bool holdsCaptureAtLock = false;
  bool nativeDoxyPane = false;

  static const AppFlavor& client();
  static const AppFlavor& admin();

  // Exact, case-sensitive prefix test on the percent-encoded path (no query).
  // A path with an encoded slash or backslash, a backslash or a dot segment
  // (plain or encoded) is never an own page: a server on the way may read it
  // as another path.
  bool showsPage(std::string_view percentEncodedPath) const;

  bool operator==(const AppFlavor&) const = default;
};

}  // namespace qlm
