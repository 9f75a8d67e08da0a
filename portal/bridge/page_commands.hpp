#pragma once
// Menu items that do not act themselves but ask the page to go somewhere,
// and when the page may be asked.
#include "portal/core/app_flavor.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace qlm {

enum class PageCommand { settings, newItem, search };
inline constexpr std::array<PageCommand, 3> allPageCommands{PageCommand::settings, PageCommand::newItem,
                                                            PageCommand::search};

enum class SettingsPlace { savedDevices, setUpDeviceKey, signedInDevices };
inline constexpr std::array<SettingsPlace, 3> allSettingsPlaces{
    SettingsPlace::savedDevices, SettingsPlace::setUpDeviceKey, SettingsPlace::signedInDevices};

// The page's target names ("settings", "new", "search", ...).
std::string_view toRawValue(PageCommand command);
std::string_view toRawValue(SettingsPlace place);
// Exact, case-sensitive match of the raw value.
std::optional<PageCommand> pageCommandFromRawValue(std::string_view raw);
std::optional<SettingsPlace> settingsPlaceFromRawValue(std::string_view raw);

// The admin flavor (by id) offers all three commands, every other flavor only settings.
std::vector<PageCommand> pageCommands(const AppFlavor& flavor);
std::vector<SettingsPlace> settingsPlaces(const AppFlavor& flavor);
// The command a menu item names, if this flavor offers it: a forged item
// naming another flavor's command runs nothing.
std::optional<PageCommand> offeredPageCommand(const AppFlavor& flavor, std::string_view raw);

// Unlocked, and the main window shows the signed-in app on the practice's origin.
bool pageCommandEnabled(bool locked, std::optional<std::string_view> currentPath, bool onPractice,
                        std::string_view homePath);

}  // namespace qlm
