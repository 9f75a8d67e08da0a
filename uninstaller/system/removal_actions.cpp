/*
 * Names the uninstaller's log file and gathers the data paths of one app, the common ones first
 * and then those the platform adds.
 */
#include "uninstaller/system/removal_actions.hpp"

namespace qlm {

std::string logURL(const std::string& home) { return home + "/" + "Library/Logs/Quellmoor Uninstaller.log"; }

std::vector<std::string> libraryItems(RemovalActions& actions, const PracticeMacApp& app, const std::string& home) {
  auto items = UninstallPolicy::dataPaths(app.bundleID, home);
  for (auto& path : actions.platformDataPaths(app.bundleID)) items.push_back(std::move(path));
  return items;
}

}  // namespace qlm
