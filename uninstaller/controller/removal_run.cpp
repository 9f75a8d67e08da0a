#include "uninstaller/controller/removal_run.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "uninstaller/policy/package_owner.hpp"
#include "uninstaller/policy/platform_words.hpp"
#include "uninstaller/policy/utf8.hpp"

namespace qlm {
namespace {

using UninstallPolicy::Copy;
using UninstallPolicy::displayPath;

class Run {
 public:
  Run(RemovalActions& actions, const RemovalRequest& request, const std::string& home)
      : actions_(actions), request_(request), home_(home) {}

  std::vector<std::string> operator()() {
    moveCopies();
    takeDockTiles();
    std::vector<std::string> report;
    if (auto summary = UninstallPolicy::removedSummary(moved_.size())) report.push_back(*summary);
    report.insert(report.end(), copyLines_.begin(), copyLines_.end());
    auto gone = removeData(report);
    removeKeychainItems(gone, report);
    // The closing line names the log only when the run's lines reached it.
    const std::string logFile = displayPath(logURL(home_), home_);
    report.push_back(logged_ ? "Your account and your records are not changed. A log of what was done: " + logFile
                             : "Your account and your records are not changed. The log of what was done could not "
                               "be written: " +
                                   logFile);
    return report;
  }

 private:
  void moveCopies() {
    auto open = actions_.quitOpenCopies(request_.chosen);
    auto owners = packageOwners(open);
    const bool packagesRemoved = removeOwnedPackages(owners);
    std::vector<Copy> needAdministrator;
    for (const auto& copy : request_.chosen) {
      if (open.count(copy.path) > 0) {
        copyLines_.push_back("Left in place, because it is still open: " + shown(copy.path) +
                             ". Quit it, then run this again.");
        log("left-open", copy.path);
        continue;
      }
      if (auto owned = owners.find(copy.path); owned != owners.end()) {
        leftToPackageManager(copy, owned->second, packagesRemoved && !owned->second.empty());
        continue;
      }
      auto result = actions_.moveToTrash(copy.path);
      if (auto* moved = std::get_if<TrashMoved>(&result)) {
        reachedTrash(copy, moved->to);
      } else if (std::holds_alternative<TrashNeedsAdministrator>(result)) {
        needAdministrator.push_back(copy);
      } else {
        notMoved(copy);
      }
    }
    std::vector<std::string> paths;
    for (const auto& copy : needAdministrator) paths.push_back(copy.path);
    auto moved = actions_.moveToTrashAsAdministrator(paths);
    for (const auto& copy : needAdministrator) {
      auto found = moved.find(copy.path);
      if (found != moved.end()) {
        reachedTrash(copy, found->second);
      } else {
        notMoved(copy);
      }
    }
  }

  void reachedTrash(const Copy& copy, const std::string& destination) {
    copyLines_.push_back("Moved to the Trash: " + shown(copy.path));
    log("trashed", copy.path);
    actions_.forget(copy.path);
    actions_.forget(destination);
    moved_.push_back(copy);
  }

  // The chosen copies that are not open and that a system package owns.
  std::map<std::string, std::vector<std::string>> packageOwners(const std::set<std::string>& open) {
    std::map<std::string, std::vector<std::string>> owners;
    for (const auto& copy : request_.chosen) {
      if (open.count(copy.path) > 0) continue;
      if (auto packages = actions_.owningPackages(copy.path)) owners[copy.path] = *packages;
    }
    return owners;
  }

  // Every owned copy's packages in one removal: one password prompt for all
  // of them, not one for each app.
  bool removeOwnedPackages(const std::map<std::string, std::vector<std::string>>& owners) {
    std::vector<std::string> packages;
    for (const auto& copy : request_.chosen) {
      auto owned = owners.find(copy.path);
      if (owned == owners.end()) continue;
      for (const auto& package : owned->second) {
        if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
      }
    }
    return !packages.empty() && actions_.removePackages(packages);
  }

  // dpkg would list the package as installed with its files gone: the
  // package manager removes it, through the package service where there is
  // one (its password prompt is where the user agrees), else by the command
  // the report names. Its data goes as for a moved copy either way.
  void leftToPackageManager(const Copy& copy, const std::vector<std::string>& packages, bool removed) {
    std::string names;
    for (const auto& package : packages) names += (names.empty() ? "" : " ") + package;
    if (removed) {
      copyLines_.push_back("Removed with its package " + names + ": " + shown(copy.path));
      log("removed-package", copy.path);
      moved_.push_back(copy);
      return;
    }
    std::string line =
        "Left in place, because the system\u2019s package manager installed it: " + shown(copy.path) + ".";
    if (packages.empty()) {
      line += " Remove it with the package manager.";
    } else {
      line += " Remove it with: " + UninstallPolicy::packageRemovalCommand(packages);
    }
    copyLines_.push_back(line);
    log("left-to-package-manager", copy.path);
    packaged_.push_back(copy);
  }

  void notMoved(const Copy& copy) {
    copyLines_.push_back("Couldn\u2019t move " + shown(copy.path) + ". Drag it to the Trash in " +
                         std::string(UninstallPolicy::platformWords().fileManager) + ".");
    log("failed", copy.path);
  }

  void takeDockTiles() {
    std::set<std::string> paths;
    for (const auto& copy : moved_) paths.insert(copy.path);
    int count = actions_.takeDockTiles(paths);
    if (count > 0) {
      log("dock-tiles-removed-" + std::to_string(count), home_ + "/Library/Preferences/com.apple.dock.plist");
    }
  }

  // Only apps whose every found copy really reached the Trash.
  std::vector<PracticeMacApp> removeData(std::vector<std::string>& report) {
    std::vector<PracticeMacApp> gone;
    std::vector<Copy> handled = moved_;
    handled.insert(handled.end(), packaged_.begin(), packaged_.end());
    for (const auto& app : request_.dataApps) {
      if (UninstallPolicy::removesEveryCopy(app, handled, request_.found)) gone.push_back(app);
    }
    for (const auto& app : gone) {
      actions_.removePreferencesDomain(app.bundleID);
      removeReminderTimer(app, report);
      for (const auto& item : libraryItems(actions_, app, home_)) {
        if (!actions_.itemExists(item)) continue;
        if (std::holds_alternative<TrashMoved>(actions_.moveToTrash(item))) {
          log("trashed-data", item);
        } else {
          report.push_back("Couldn\u2019t move " + shown(item) + ".");
          log("failed-data", item);
        }
      }
      report.push_back("Removed what " + app.name + " kept in " +
                       std::string(UninstallPolicy::platformWords().dataFolder) + ".");
    }
    return gone;
  }

  // First, so nothing starts the app while its data goes.
  void removeReminderTimer(const PracticeMacApp& app, std::vector<std::string>& report) {
    auto timer = actions_.removeReminderTimer(app.bundleID);
    if (!timer) return;
    log(timer->removed ? "removed-reminder-timer" : "failed-reminder-timer", timer->timer);
    if (!timer->removed) report.push_back("Couldn\u2019t remove " + shown(timer->timer) + ".");
  }

  void removeKeychainItems(const std::vector<PracticeMacApp>& gone, std::vector<std::string>& report) {
    const std::string keychains = home_ + "/Library/Keychains";
    auto services = UninstallPolicy::keychainServicesWithData(gone);
    if (!services.empty()) {
      bool ok = actions_.removeKeychainRecords(services);
      log(ok ? "removed-stay-signed-in" : "failed-stay-signed-in", keychains);
      const std::string computer(UninstallPolicy::platformWords().thisComputer);
      report.push_back(ok ? "Removed \u201cStay signed in on " + computer +
                                "\u201d. To end it for the practice too, remove " + computer +
                                " in the portal under Settings \u2192 Sign-in & security."
                          : "\u201cStay signed in on " + computer + "\u201d was not removed. Remove " + computer +
                                " in the portal under Settings \u2192 Sign-in & security, which ends it.");
    }
    if (request_.removeKey) {
      bool ok = actions_.removeKeychainRecords(UninstallPolicy::staffKeyServices);
      log(ok ? "removed-console-sign-in" : "failed-console-sign-in", keychains);
      const UninstallPolicy::PlatformWords& words = UninstallPolicy::platformWords();
      const std::string keySignIn = std::string(words.thisComputers) + " " + std::string(words.keySignIn);
      const std::string computer(words.thisComputer);
      report.push_back(ok ? "Removed " + keySignIn + ". To end it for the practice too, remove " + computer +
                                " in the console under Settings \u2192 My settings \u2192 Saved devices."
                          : UninstallPolicy::capitalized(keySignIn) + " was not removed. Remove " + computer +
                                " in the console under Settings \u2192 My settings \u2192 Saved devices, which ends "
                                "it.");
    }
  }

  void log(std::string_view action, const std::string& path) { logged_ = actions_.writeLog(action, path) && logged_; }

  // Each report line stays one line, whatever the names in the path hold.
  std::string shown(const std::string& path) const { return UninstallPolicy::escapedForLine(displayPath(path, home_)); }

  RemovalActions& actions_;
  const RemovalRequest& request_;
  const std::string& home_;
  std::vector<Copy> moved_;
  std::vector<Copy> packaged_;
  std::vector<std::string> copyLines_;
  bool logged_ = true;
};

}  // namespace

std::vector<std::string> runRemoval(RemovalActions& actions, const RemovalRequest& request, const std::string& home) {
  return Run(actions, request, home)();
}

}  // namespace qlm
