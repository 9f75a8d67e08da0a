#pragma once
// One-shot timers of the user's service manager (systemd --user, on the
// session bus): each starts the program in its deliver-only mode at a wall
// clock time, also when the app is not running. Transient units, gone once
// they elapsed or were stopped.
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qlm {
class ErrorLog;
}

namespace qlm::gtk {

struct DeliverCommand {
  std::string executable;              // absolute path of the program
  std::vector<std::string> arguments;  // after the program name
  // NAME=value pairs the program needs to reach the desktop (display, bus).
  std::vector<std::string> environment;
};

// The unit name of a request's timer: plain characters only.
std::string userTimerUnit(const std::string& applicationId, const std::string& identifier, std::int64_t dueMs);
// "YYYY-MM-DD HH:MM:SS UTC" of the whole second at or after dueMs.
std::string userTimerCalendar(std::int64_t dueMs);
// The desktop-reaching variables of this process's environment.
std::vector<std::string> desktopEnvironment();

class UserTimers {
 public:
  UserTimers(std::string applicationId, ErrorLog& log) : applicationId_(std::move(applicationId)), log_(log) {}
  void start(GDBusConnection* bus, const DeliverCommand& command, const std::string& identifier, std::int64_t dueMs);
  void stop(GDBusConnection* bus, const std::string& identifier, std::int64_t dueMs);

 private:
  std::string applicationId_;
  ErrorLog& log_;
  std::shared_ptr<bool> loggedMissing_ = std::make_shared<bool>(false);
};

}  // namespace qlm::gtk
