#pragma once
// The removal actions on Linux: /proc and SIGTERM for the polite quit, the
// freedesktop home trash, pkexec of our own helper for the administrator
// move, XDG desktop files as the registry, GNOME Shell favourites as the
// dock, the Secret Service as the keychain, the user's service manager for
// the app's reminder timer.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/linux/desktop_entries.hpp"
#include "uninstaller/system/removal_actions.hpp"

namespace qlm {

// Where things are for one user. `fromEnvironment` follows the XDG rules.
struct UserFolders {
  std::string home;
  std::string configHome;
  std::string cacheHome;
  std::string dataHome;
  std::string runtime;  // $XDG_RUNTIME_DIR; empty when unset
  std::vector<std::string> dataDirs;

  std::string trash() const { return dataHome + "/Trash"; }
  static UserFolders fromEnvironment(const std::string& home);
};

struct LinuxRemovalSettings {
  UserFolders folders;
  // The administrator move: this command followed by the user id and the
  // (source, destination) pairs. Normally pkexec and the helper.
  std::vector<std::string> adminCommand;
  // The same rules the helper loads: a move it would refuse is never asked for.
  std::optional<DiscoveryRules> rules;
  std::string updateDesktopDatabase = "/usr/bin/update-desktop-database";
  // Asks dpkg which package owns a path: this command, then "-S", "--" and
  // the path. Empty on a system without dpkg.
  std::vector<std::string> dpkgQuery = {"/usr/bin/dpkg-query"};
  // Removing a copy's package through PackageKit; off leaves it to the user.
  bool usePackageKit = true;
  // How long the removal (with its password prompt) may take.
  std::chrono::seconds packageRemovalLimit{600};
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

class LinuxRemoval final : public RemovalActions {
 public:
  explicit LinuxRemoval(LinuxRemovalSettings settings);

  std::set<std::string> quitOpenCopies(const std::vector<UninstallPolicy::Copy>& chosen) override;
  std::optional<std::vector<std::string>> owningPackages(const std::string& path) override;
  bool removePackages(const std::vector<std::string>& packages) override;
  TrashResult moveToTrash(const std::string& path) override;
  std::map<std::string, std::string> moveToTrashAsAdministrator(const std::vector<std::string>& paths) override;
  void forget(const std::string& path) override;
  int takeDockTiles(const std::set<std::string>& removed) override;
  bool removeKeychainRecords(const std::vector<std::string>& services) override;
  bool writeLog(std::string_view action, const std::string& path) override;
  bool itemExists(const std::string& path) override;
  std::vector<std::string> platformDataPaths(const std::string& bundleID) override;
  void removePreferencesDomain(const std::string& bundleID) override;
  std::optional<TimerRemoval> removeReminderTimer(const std::string& bundleID) override;

 private:
  bool trashNameTaken(const std::string& filesPath) const;

  LinuxRemovalSettings settings_;
  DesktopRegistry registry_;
  std::atomic<bool> logFailureShown_{false};
};

}  // namespace qlm
