#pragma once
// The uninstaller's only operations that change the computer. Each reports
// what happened and never throws; all run on the removal run's background
// queue, one at a time (writeLog also on the main thread after discovery).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm {

struct TrashMoved {
  std::string to;
  bool operator==(const TrashMoved&) const = default;
};
struct TrashNeedsAdministrator {
  bool operator==(const TrashNeedsAdministrator&) const = default;
};
struct TrashNotMoved {
  bool operator==(const TrashNotMoved&) const = default;
};
using TrashResult = std::variant<TrashMoved, TrashNeedsAdministrator, TrashNotMoved>;

// What became of the timer an app left to start itself later (its reminders).
struct TimerRemoval {
  std::string timer;  // the timer's unit file, as the log and the report name it
  bool removed = false;
  bool operator==(const TimerRemoval&) const = default;
};

class RemovalActions {
 public:
  virtual ~RemovalActions() = default;
  // Asks open copies of the table apps to quit; the bundle paths still open after the wait.
  virtual std::set<std::string> quitOpenCopies(const std::vector<UninstallPolicy::Copy>& chosen) = 0;
  // The system packages that installed `path`; none when no package did.
  // Such a copy is never moved to the Trash.
  virtual std::optional<std::vector<std::string>> owningPackages(const std::string& path) = 0;
  // Removes those packages through the system's package service, which asks
  // for an administrator itself; false when it is missing, refused or failed.
  virtual bool removePackages(const std::vector<std::string>& packages) = 0;
  virtual TrashResult moveToTrash(const std::string& path) = 0;
  // One password prompt for all; each moved path mapped to where it now is.
  virtual std::map<std::string, std::string> moveToTrashAsAdministrator(const std::vector<std::string>& paths) = 0;
  // Takes the app at `path` out of the system's application registry.
  virtual void forget(const std::string& path) = 0;
  // Takes the dock tiles of removed copies out; how many went.
  virtual int takeDockTiles(const std::set<std::string>& removed) = 0;
  // True when every service ended without an error.
  virtual bool removeKeychainRecords(const std::vector<std::string>& services) = 0;
  // Appends one line to the log; false when it could not (the run goes on).
  virtual bool writeLog(std::string_view action, const std::string& path) = 0;
  // Whether any item (a symlink counts) is at `path`.
  virtual bool itemExists(const std::string& path) = 0;
  // What the app keeps outside the Library folder on this platform, in order.
  virtual std::vector<std::string> platformDataPaths(const std::string& bundleID) = 0;
  // Removes the app's persistent preferences domain.
  virtual void removePreferencesDomain(const std::string& bundleID) = 0;
  // Stops and removes the timer that would start the app later on its own;
  // none when the app left none.
  virtual std::optional<TimerRemoval> removeReminderTimer(const std::string& bundleID) = 0;
};

// The uninstaller's log file, appended by every run.
std::string logURL(const std::string& home);

// The Library data of an app followed by the platform's own.
std::vector<std::string> libraryItems(RemovalActions& actions, const PracticeMacApp& app, const std::string& home);

}  // namespace qlm
