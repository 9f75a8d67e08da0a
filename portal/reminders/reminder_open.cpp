/*
 * Chooses the action for a reminder click through an ordered chain of tests where the first match
 * wins, so a missing path leads to a load even off the practice site.
 */
#include "portal/reminders/reminder_open.hpp"

namespace qlm {
namespace {

bool isPathOrBelow(std::string_view path, std::string_view base) {
  if (path == base) return true;
  // The slash test keeps "/signing" from counting as below "/signin".
  return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
}

}  // namespace

ReminderOpenAction reminderOpenAction(std::optional<std::string_view> currentPath, bool onPractice, bool pageShown,
                                      std::string_view homePath) {
  if (!currentPath || !pageShown) return ReminderOpenAction::load;
  if (!onPractice) return ReminderOpenAction::nothing;
  // The sign-in form cannot switch tabs: load the reminder's page instead.
  if (isPathOrBelow(*currentPath, "/signin")) return ReminderOpenAction::load;
  if (isPathOrBelow(*currentPath, homePath)) return ReminderOpenAction::postToPage;
  return ReminderOpenAction::nothing;
}

}  // namespace qlm
