/*
 * Turns a page message into a bounded count, and a count into the badge's text; the two functions
 * share no state, and the caller joins them.
 */
#include "portal/bridge/dock_badge.hpp"

namespace qlm {

std::optional<std::int64_t> parseDockBadgeMessage(const ScriptBody& body) {
  auto message = PageMessage::read(body, dockBadgeMessageMaxBytes);
  if (!message || !message->hasKeys({"v", "count"}) || !message->isVersionOne()) return std::nullopt;
  auto count = message->integer("count");
  if (!count || *count < 0 || *count > dockBadgeCountMax) return std::nullopt;
  return count;
}

std::optional<std::string> dockBadgeLabel(std::int64_t count, bool shown) {
  // Tested before the 99 limit, so 250 with the badge off gives nothing, not "99+".
  if (count <= 0 || !shown) return std::nullopt;
  if (count > 99) return "99+";
  return std::to_string(count);
}

}  // namespace qlm
