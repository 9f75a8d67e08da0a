#pragma once
// The console's "qlmDoxyPane" requests: show a room in a box, hide, close,
// or ask whether the pane is alive. Parsed strictly; anything odd is refused.
#include "portal/core/geometry.hpp"
#include "portal/core/page_message.hpp"
#include "portal/core/plist_value.hpp"
#include "portal/core/url.hpp"

#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace qlm {

inline constexpr std::string_view doxyPaneHandlerName = "qlmDoxyPane";
inline constexpr std::size_t doxyPaneMessageMaxBytes = 4096;
inline constexpr std::size_t doxyPaneUrlMaxBytes = 2048;
inline constexpr double doxyPaneMaxCoordinate = 100000;

// The console's box for the pane, in page units before zoom, y growing down.
using DoxyPaneRect = Rect;

struct DoxyPaneShow {
  Url url;
  DoxyPaneRect rect;
  bool operator==(const DoxyPaneShow&) const = default;
};
struct DoxyPaneHide {
  bool operator==(const DoxyPaneHide&) const = default;
};
struct DoxyPaneClose {
  bool operator==(const DoxyPaneClose&) const = default;
};
struct DoxyPaneStatus {
  bool operator==(const DoxyPaneStatus&) const = default;
};

using DoxyPaneMessage = std::variant<DoxyPaneShow, DoxyPaneHide, DoxyPaneClose, DoxyPaneStatus>;

// `doxyDomain` is the build's Doxy domain; only its rooms may be shown.
std::optional<DoxyPaneMessage> parseDoxyPaneMessage(const ScriptBody& body, std::string_view doxyDomain);

// A finite JSON number (not a boolean) of magnitude at most doxyPaneMaxCoordinate.
std::optional<double> doxyPaneNumber(const boost::json::value* value);

// HTTPS on the default port at the Doxy domain or below it.
bool doxyPaneMayLoad(const Url& url, std::string_view doxyDomain);

// {"ok": true} for show, hide and close; {"alive": alive} for status.
PlistDictionary doxyPaneReply(const DoxyPaneMessage& message, bool alive);

}  // namespace qlm
