#pragma once
// Small value records the web engine hands to the core. Frame and origin
// facts always come from the engine's own record, never from page content.
#include "portal/core/capture_types.hpp"
#include "portal/core/geometry.hpp"
#include "portal/core/security_origin.hpp"
#include "portal/core/url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlm {

struct FrameInfo {
  bool isMainFrame = true;
  SecurityOrigin securityOrigin;
};

enum class NavigationType { linkActivated, other };

struct NavigationAction {
  std::optional<Url> url;
  // None when the engine asks for a new window.
  std::optional<FrameInfo> targetFrame;
  FrameInfo sourceFrame;
  NavigationType navigationType = NavigationType::other;
  bool shouldPerformDownload = false;
};

struct NavigationResponse {
  std::optional<Url> url;
  bool isForMainFrame = true;
  bool canShowMimeType = true;
};

enum class NavigationPolicy { cancel, allow, download };

// An engine or network error; codes keep the platform's numbering.
struct LoadError {
  std::string domain;
  long code = 0;
};
inline constexpr std::string_view urlErrorDomain = "NSURLErrorDomain";
inline constexpr std::string_view webKitErrorDomain = "WebKitErrorDomain";
inline constexpr long urlErrorCancelled = -999;

struct WindowFeatures {
  std::optional<double> width;
  std::optional<double> height;
};

struct OpenPanelParameters {
  bool allowsMultipleSelection = false;
  bool allowsDirectories = false;
};

// Named arguments of a page-world script. Strings only: they cross to the
// page byte-exact, whereas other kinds do not survive every engine.
using ScriptArguments = std::vector<std::pair<std::string, std::string>>;

}  // namespace qlm
