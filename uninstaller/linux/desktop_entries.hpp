#pragma once
// The application registry on Linux: desktop files in the XDG applications
// folders, and GNOME Shell's favourites as the dock.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qlm {

// The programs a desktop file starts (Exec's program and TryExec), absolute only.
std::vector<std::string> desktopFilePrograms(const std::string& desktopFile);
// The bundle among `bundles` that holds one of the file's programs.
std::optional<std::string> bundleOfDesktopFile(const std::string& desktopFile, const std::set<std::string>& bundles);

class DesktopRegistry {
 public:
  // `userApplications` is the writable folder; `allApplications` every
  // folder a desktop file id is looked up in, most important first;
  // `autostart` the user's XDG autostart folder.
  DesktopRegistry(std::string userApplications, std::vector<std::string> allApplications, std::string updateTool,
                  std::string autostart = {});
  // Removes the user's desktop files, and the autostart entries that open an
  // app at log-in, that start a program inside `bundle`.
  void forget(const std::string& bundle);
  // Removes favourites whose desktop file pointed into a removed bundle.
  int takeFavourites(const std::set<std::string>& removed);

 private:
  std::optional<std::string> bundleOfFavourite(const std::string& id, const std::set<std::string>& removed);

  std::string userApplications_;
  std::vector<std::string> allApplications_;
  std::string updateTool_;
  std::string autostart_;
  std::map<std::string, std::string> forgotten_;  // desktop file id -> bundle it pointed into
};

}  // namespace qlm
