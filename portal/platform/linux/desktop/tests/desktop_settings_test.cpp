// Which settings program opens the notification settings on which desktop.
#include "portal/platform/linux/desktop/desktop_settings.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qlm::linux_backend {
namespace {

TEST(NotificationSettingsCommand, PicksTheCurrentDesktopsOwnProgram) {
  using Command = std::optional<std::vector<std::string>>;
  struct Case {
    std::string desktops;
    std::set<std::string> installed;
    Command command;
    const char* why;
  };
  const std::set<std::string> all{"gnome-control-center", "systemsettings", "systemsettings5", "xfce4-notifyd-config"};
  const std::vector<Case> cases = {
      {"GNOME", all, std::vector<std::string>{"/usr/bin/gnome-control-center", "notifications"}, "GNOME's panel"},
      {"ubuntu:GNOME", all, std::vector<std::string>{"/usr/bin/gnome-control-center", "notifications"},
       "a desktop named with its variant"},
      {"KDE", all, std::vector<std::string>{"/usr/bin/systemsettings", "kcm_notifications"}, "Plasma 6 first"},
      {"kde",
       {"systemsettings5", "gnome-control-center"},
       std::vector<std::string>{"/usr/bin/systemsettings5", "kcm_notifications"},
       "Plasma 5, any case"},
      {"XFCE", all, std::vector<std::string>{"/usr/bin/xfce4-notifyd-config"}, "XFCE's program takes no argument"},
      {"KDE", {"gnome-control-center"}, std::nullopt, "another desktop's panel would change nothing here"},
      {"",
       {"systemsettings5", "xfce4-notifyd-config"},
       std::vector<std::string>{"/usr/bin/systemsettings5", "kcm_notifications"},
       "unknown desktop: the first installed"},
      {"Sway",
       {"xfce4-notifyd-config"},
       std::vector<std::string>{"/usr/bin/xfce4-notifyd-config"},
       "a desktop the table does not know"},
      {"GNOME", {}, std::nullopt, "nothing installed"},
  };
  for (const auto& c : cases) {
    const auto find = [&](std::string_view program) -> std::optional<std::string> {
      if (!c.installed.contains(std::string(program))) return std::nullopt;
      return "/usr/bin/" + std::string(program);
    };
    EXPECT_EQ(notificationSettingsCommand(c.desktops, find), c.command) << c.why;
  }
}

TEST(NotificationSettingsCommand, NeverStartsAProgramByARelativePath) {
  const auto relative = [](std::string_view program) -> std::optional<std::string> {
    return "bin/" + std::string(program);
  };
  EXPECT_EQ(notificationSettingsCommand("GNOME", relative), std::nullopt);
}

}  // namespace
}  // namespace qlm::linux_backend
