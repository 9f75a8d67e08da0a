#pragma once
// The persistent user timer the portal app keeps for its reminders
// ("<bundle id>-notifications.timer" and ".service"), taken away with the
// app's data so nothing starts a removed app at the next log-in.
#include <optional>
#include <string>

#include "uninstaller/system/removal_actions.hpp"

namespace qlm {

struct TimerFolders {
  std::string units;    // $XDG_CONFIG_HOME/systemd/user
  std::string stamps;   // $XDG_DATA_HOME/systemd/timers
  std::string runtime;  // $XDG_RUNTIME_DIR; empty when there is none
};

// Stops the timer and its service on the user's service manager (session
// bus), removes the two units, the enabling link in timers.target.wants, the
// manager's stamp and the app's runtime folder, then has the manager read its
// units again. Only those exact names; links there go as links. None when
// nothing of it is there. Without a manager the files still go.
std::optional<TimerRemoval> removeReminderTimer(const TimerFolders& folders, const std::string& bundleID);

}  // namespace qlm
