#pragma once
// The app's one timer of the user's service manager (systemd --user): unit
// files under $XDG_CONFIG_HOME/systemd/user, one OnCalendar= per waiting
// notification, Persistent=true and wanted by timers.target, so it also
// fires while the app is closed, after a log-out and after a reboot (a time
// missed while the manager was down fires once when it starts again). Its
// service runs the program in its deliver-only mode.
#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm {
class ErrorLog;
}

namespace qlm::gtk {

struct DeliverCommand {
  std::string executable;              // absolute path of the program
  std::vector<std::string> arguments;  // after the program name
  // NAME=value pairs the program needs to reach the desktop (display, bus):
  // written to the runtime folder, so a later session uses its own.
  std::vector<std::string> environment;
};

// "YYYY-MM-DD HH:MM:SS UTC" of the whole second at or after dueMs.
std::string userTimerCalendar(std::int64_t dueMs);
// The desktop-reaching variables of this process's environment.
std::vector<std::string> desktopEnvironment();
// "<application id>-notifications", plain characters only.
std::string userTimerStem(const std::string& applicationId);

struct UserTimerUnits {
  std::string timer;
  std::string service;
};
// The two unit files; nothing when the command cannot be written safely
// (a control character in a path or argument).
std::optional<UserTimerUnits> userTimerUnits(const std::string& applicationId, const DeliverCommand& command,
                                             const std::vector<std::int64_t>& dueTimes);
// The environment file's text: pairs whose value cannot be quoted are left out.
std::string userTimerEnvironmentText(const std::vector<std::string>& pairs);

struct UserTimerFolders {
  std::filesystem::path units;    // $XDG_CONFIG_HOME/systemd/user
  std::filesystem::path runtime;  // $XDG_RUNTIME_DIR/<application id>
  // $XDG_DATA_HOME/systemd/timers: the manager's record of each timer's last run.
  std::optional<std::filesystem::path> stamps;
};
std::optional<UserTimerFolders> userTimerFolders(const std::string& applicationId);

struct UserTimerReports {
  ErrorLog* log;  // none once the timers are gone
  bool loggedMissing = false;
};

class UserTimers {
 public:
  UserTimers(std::string applicationId, ErrorLog& log);
  ~UserTimers();
  UserTimers(const UserTimers&) = delete;
  UserTimers& operator=(const UserTimers&) = delete;
  // Makes the timer wake the program at each of these times; none removes it.
  // `wait`: the manager's answers are waited for (the app is quitting).
  void set(GDBusConnection* bus, const DeliverCommand& command, const std::vector<std::int64_t>& dueTimes,
           bool wait = false);
  // Files and manager calls made so far (one per set that changed something).
  std::size_t rewrites() const { return rewrites_; }

 private:
  bool writeUnits(const UserTimerUnits& units, const DeliverCommand& command);
  void removeUnits();
  void tellManager(GDBusConnection* bus, bool running, bool wait);

  std::string applicationId_;
  ErrorLog& log_;
  std::optional<UserTimerFolders> folders_;
  std::optional<UserTimerUnits> written_;
  std::size_t rewrites_ = 0;
  std::shared_ptr<UserTimerReports> reports_;
};

}  // namespace qlm::gtk
