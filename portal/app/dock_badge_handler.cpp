/*
 * Passes a page's count to the dock badge, dropping messages with another name, a refused sender
 * or an unreadable count.
 */
#include "portal/app/dock_badge_handler.hpp"

#include "portal/app/app_delegate.hpp"
#include "portal/bridge/dock_badge.hpp"

namespace qlm {

void DockBadgeHandler::didReceiveScriptMessage(const ScriptMessage& message) {
  if (message.name != dockBadgeHandlerName) return;
  // Without a sender check, nothing is accepted.
  if (!mayPost_ || !mayPost_(message)) return;
  auto count = parseDockBadgeMessage(message.body);
  if (!count) return;
  if (show_) show_(*count);
}

void AppDelegate::showBadgeCount(std::int64_t count) {
  lastBadgeCount = count;
  platform_.dockTile().setBadgeLabel(dockBadgeLabel(count, appSettings.dockBadge), count);
}

}  // namespace qlm
