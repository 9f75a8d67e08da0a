#pragma once
// Opening at log-in on the Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<bundle id>.desktop. The app counts as
// registered while that file is there and not switched off (Hidden, or
// GNOME's X-GNOME-Autostart-enabled=false).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qlm::linux_backend {

struct AutostartFacts {
  std::string desktopId;  // the bundle id; the file is <desktopId>.desktop
  std::string name;
  std::string comment;
  std::filesystem::path executable;  // absolute
  std::optional<std::filesystem::path> icon;
};

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; none without either.
std::optional<std::filesystem::path> autostartFolder();

// The entry's text; none when a value cannot be written in a desktop file
// (a relative program path, a line break or other control character).
std::optional<std::string> autostartEntry(const AutostartFacts& facts);

// Whether an entry's text starts the program: false when its main group
// says Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostartEntryEnabled(std::string_view text);

// Exec's program as one quoted argument, escaped for the key file.
std::string desktopExecArgument(const std::string& path);

}  // namespace qlm::linux_backend
