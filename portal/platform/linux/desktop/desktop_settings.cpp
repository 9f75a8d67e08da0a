#include "portal/platform/linux/desktop/desktop_settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace qlm::linux_backend {

namespace {

struct SettingsPanel {
  std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it
  std::string_view program;
  std::string_view argument;  // empty: the program alone
};

constexpr std::array<SettingsPanel, 4> notificationPanels{{
    {"GNOME", "gnome-control-center", "notifications"},
    {"KDE", "systemsettings", "kcm_notifications"},  // Plasma 6
    {"KDE", "systemsettings5", "kcm_notifications"},
    {"XFCE", "xfce4-notifyd-config", ""},
}};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The desktops of the list that the panel table knows.
std::vector<std::string_view> knownDesktops(std::string_view list) {
  std::vector<std::string_view> known;
  while (!list.empty()) {
    const auto end = list.find(':');
    const auto name = list.substr(0, end);
    if (std::any_of(notificationPanels.begin(), notificationPanels.end(),
                    [&](const SettingsPanel& panel) { return sameName(panel.desktop, name); })) {
      known.push_back(name);
    }
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return known;
}

}  // namespace

std::optional<std::vector<std::string>> notificationSettingsCommand(std::string_view currentDesktops,
                                                                    const ProgramFinder& find) {
  const auto known = knownDesktops(currentDesktops);
  for (const auto& panel : notificationPanels) {
    const bool counts = known.empty() || std::any_of(known.begin(), known.end(), [&](std::string_view name) {
                          return sameName(panel.desktop, name);
                        });
    if (!counts) continue;
    auto path = find(panel.program);
    if (!path || path->empty() || path->front() != '/') continue;
    std::vector<std::string> command{std::move(*path)};
    if (!panel.argument.empty()) command.emplace_back(panel.argument);
    return command;
  }
  return std::nullopt;
}

}  // namespace qlm::linux_backend
