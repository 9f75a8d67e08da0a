#pragma once
// Which program opens the desktop's notification settings. Linux desktops
// have no shared address for them (the settings portal only reads values),
// so each desktop's own settings program is started with a fixed argument
// list; nothing of it comes from outside the app.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::linux_backend {

// A program's absolute path when it is installed; none otherwise.
using ProgramFinder = std::function<std::optional<std::string>(std::string_view program)>;

// The argument list to start (the program's absolute path first), or none
// when no known settings program is installed. `currentDesktops` is
// XDG_CURRENT_DESKTOP, names separated by ':'. On a desktop we know only its
// own program counts (another desktop's panel would change nothing here);
// on an unknown desktop the first one installed is used.
std::optional<std::vector<std::string>> notificationSettingsCommand(std::string_view currentDesktops,
                                                                    const ProgramFinder& find);

}  // namespace qlm::linux_backend
