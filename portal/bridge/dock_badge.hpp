#pragma once
// The count the page shows on the app's Dock icon: its one-way message and
// the label rule.
#include "portal/core/page_message.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view dockBadgeHandlerName = "qlmDockBadge";
inline constexpr std::size_t dockBadgeMessageMaxBytes = 128;
inline constexpr std::int64_t dockBadgeCountMax = 1'000'000;

// The JSON text of exactly {"v": 1, "count": <whole number 0 to 1,000,000>};
// anything else gives nothing and the badge keeps its last state.
std::optional<std::int64_t> parseDockBadgeMessage(const ScriptBody& body);

// Nothing means no badge: a count of 0 or less, or the badge switched off.
std::optional<std::string> dockBadgeLabel(std::int64_t count, bool shown = true);

}  // namespace qlm
