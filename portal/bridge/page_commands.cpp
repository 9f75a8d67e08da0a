/*
 * Translates between menu commands and the page's target names, and picks by flavor which of them
 * a menu offers. A menu item's text goes through offeredPageCommand, which turns it into a command
 * and then looks for it in pageCommands, so that list decides what a flavor may run. No state is
 * kept here, and whether the page may be asked right now is left to pageCommandEnabled.
 */
#include "portal/bridge/page_commands.hpp"

#include "portal/core/raw_value.hpp"
#include "portal/navigation/window_target.hpp"

#include <algorithm>

namespace qlm {
namespace {

bool isAdmin(const AppFlavor& flavor) { return flavor.id == AppFlavor::admin().id; }

}  // namespace

std::string_view toRawValue(PageCommand command) {
  switch (command) {
    case PageCommand::settings: return "settings";
    case PageCommand::newItem: return "new";
    case PageCommand::search: return "search";
  }
  // Reached only by a value outside the enum. With no default case above, a compiler that warns
  // about unhandled enumerators can point out a new one.
  return {};
}

std::string_view toRawValue(SettingsPlace place) {
  switch (place) {
    case SettingsPlace::savedDevices: return "savedDevices";
    case SettingsPlace::setUpDeviceKey: return "setUpDeviceKey";
    case SettingsPlace::signedInDevices: return "signedInDevices";
  }
  return {};
}

std::optional<PageCommand> pageCommandFromRawValue(std::string_view raw) {
  return caseWithRawValue(allPageCommands, raw);
}

std::optional<SettingsPlace> settingsPlaceFromRawValue(std::string_view raw) {
  return caseWithRawValue(allSettingsPlaces, raw);
}

std::vector<PageCommand> pageCommands(const AppFlavor& flavor) {
  if (isAdmin(flavor)) return {allPageCommands.begin(), allPageCommands.end()};
  return {PageCommand::settings};
}

std::vector<SettingsPlace> settingsPlaces(const AppFlavor& flavor) {
  if (isAdmin(flavor)) return {SettingsPlace::savedDevices, SettingsPlace::setUpDeviceKey};
  return {SettingsPlace::signedInDevices};
}

std::optional<PageCommand> offeredPageCommand(const AppFlavor& flavor, std::string_view raw) {
  auto command = pageCommandFromRawValue(raw);
  if (!command) return std::nullopt;
  const auto offered = pageCommands(flavor);
  // For the client flavor "search" is a known name, but the offered list holds only settings, so
  // it ends here.
  if (std::find(offered.begin(), offered.end(), *command) == offered.end()) return std::nullopt;
  return command;
}

bool pageCommandEnabled(bool locked, std::optional<std::string_view> currentPath, bool onPractice,
                        std::string_view homePath) {
  return !locked && showsSignedInAppPage(currentPath, onPractice, homePath);
}

}  // namespace qlm
