#include "portal/platform/linux/gtk/user_timers.hpp"

#include "portal/platform/application.hpp"
#include "portal/platform/linux/app_files.hpp"
#include "portal/platform/linux/pending_store.hpp"
#include "portal/platform/linux/xdg_folders.hpp"

#include <ctime>

namespace qlm::gtk {

namespace fs = std::filesystem;

namespace {
constexpr const char* managerName = "org.freedesktop.systemd1";
constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* environmentFileName = "notifications.env";

// Works byte by byte: "a_b/c" becomes "a-b-c", and a two-byte UTF-8 letter becomes two dashes.
std::string plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    out.push_back(ok ? c : '-');
  }
  return out;
}

bool hasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// One word of a unit's command line: quoted, with the manager's specifier
// character (%) doubled, and in arguments its variable character ($) too
// (the program's own path is not expanded), so each is taken as written.
std::optional<std::string> commandWord(const std::string& text, bool argument) {
  if (hasControl(text)) return std::nullopt;
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    if (c == '%' || (argument && c == '$')) out.push_back(c);
    out.push_back(c);
  }
  return out + "\"";
}

bool isVariableName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

struct Call {
  std::shared_ptr<UserTimerReports> reports;
  std::string restart;    // the unit to restart once the manager has reloaded
  bool stopping = false;  // stopping a timer that is not loaded is no error worth a line
};

void logMissing(UserTimerReports& reports, GError* error) {
  if (reports.loggedMissing || !reports.log) return;
  reports.loggedMissing = true;
  reports.log->writeLine("[qlm] no user service manager timer (" + std::string(g_quark_to_string(error->domain)) + " " +
                         std::to_string(error->code) + "), missed reminders show at the next start");
}

bool ignorable(GError* error, bool stopping) {
  gchar* remote = g_dbus_error_get_remote_error(error);
  const bool notLoaded = remote && g_str_has_suffix(remote, "NoSuchUnit");
  g_free(remote);
  return stopping && notLoaded;
}

void managerCall(GDBusConnection* bus, const char* method, GVariant* parameters, Call* call) {
  g_dbus_connection_call(
      bus, managerName, managerPath, managerInterface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      25000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> done(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          if (!ignorable(error, done->stopping)) logMissing(*done->reports, error);
          g_error_free(error);
          return;
        }
        g_variant_unref(reply);
        if (done->restart.empty()) return;
        auto* next = new Call{done->reports, {}, false};
        managerCall(G_DBUS_CONNECTION(source), "RestartUnit", g_variant_new("(ss)", done->restart.c_str(), "replace"),
                    next);
      },
      call);
}

// The same calls, waited for: the app is quitting and will run no main loop to see the replies.
bool managerCallNow(GDBusConnection* bus, const char* method, GVariant* parameters, UserTimerReports& reports,
                    bool stopping = false) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, managerName, managerPath, managerInterface, method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (reply) {
    g_variant_unref(reply);
    return true;
  }
  if (!ignorable(error, stopping)) logMissing(reports, error);
  g_error_free(error);
  return false;
}
}  // namespace

std::string userTimerCalendar(std::int64_t dueMs) {
  // Rounds up so the timer does not elapse before the request is due: 1500 ms gives 2499 / 1000 =
  // 2 s, while 2000 ms gives 2999 / 1000, still 2 s.
  const std::time_t seconds = static_cast<std::time_t>((dueMs + 999) / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::vector<std::string> desktopEnvironment() {
  std::vector<std::string> kept;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                           "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
    // An unset variable is left out; one set to nothing is kept as "NAME=".
    if (const char* value = g_getenv(name)) kept.push_back(std::string(name) + "=" + value);
  }
  return kept;
}

std::string userTimerStem(const std::string& applicationId) { return plain(applicationId) + "-notifications"; }

std::optional<UserTimerUnits> userTimerUnits(const std::string& applicationId, const DeliverCommand& command,
                                             const std::vector<std::int64_t>& dueTimes) {
  const auto stem = userTimerStem(applicationId);
  auto program = commandWord(command.executable, false);
  if (!program) return std::nullopt;
  std::string line = "ExecStart=" + *program;
  for (const auto& argument : command.arguments) {
    auto quoted = commandWord(argument, true);
    if (!quoted) return std::nullopt;
    line += " " + *quoted;
  }
  // A program removed since (uninstalled, moved) makes the start a quiet skip, not a failure.
  std::string where;
  for (char c : command.executable) where += c == '%' ? std::string("%%") : std::string(1, c);
  if (where.empty() || where.front() != '/' || where.back() == ' ') return std::nullopt;
  UserTimerUnits units;
  units.timer = "# Written by the app: wakes it when a notification is due. Rewritten with\n"
                "# each schedule, removed when nothing waits.\n"
                "[Unit]\nDescription=Quellmoor notifications\n\n[Timer]\n";
  for (const auto due : dueTimes) units.timer += "OnCalendar=" + userTimerCalendar(due) + "\n";
  units.timer += "Persistent=true\nAccuracySec=1s\nUnit=" + stem + ".service\n\n[Install]\nWantedBy=timers.target\n";
  // A deliver-only start that finds no display yet (early in a log-in) fails
  // and is tried again; the runtime folder's file names the current session's.
  units.service = "# Written by the app: shows the notifications that are due.\n[Unit]\n"
                  "Description=Quellmoor notifications\nStartLimitIntervalSec=15min\nStartLimitBurst=20\n"
                  "ConditionPathExists=" +
                  where + "\n\n[Service]\nEnvironmentFile=-%t/" + plain(applicationId) + "/" + environmentFileName +
                  "\n" + line + "\nRestart=on-failure\nRestartSec=30s\n";
  return units;
}

std::string userTimerEnvironmentText(const std::vector<std::string>& pairs) {
  std::string text;
  for (const auto& pair : pairs) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const auto name = pair.substr(0, equals);
    const auto value = pair.substr(equals + 1);
    // Single quotes keep the value literal; one that holds a quote is left out.
    if (!isVariableName(name) || hasControl(value) || value.find('\'') != std::string::npos) continue;
    text += name + "='" + value + "'\n";
  }
  return text;
}

std::optional<UserTimerFolders> userTimerFolders(const std::string& applicationId) {
  const auto config = linux_backend::xdgFolder("XDG_CONFIG_HOME", ".config");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!config || !runtime || runtime[0] != '/') return std::nullopt;
  std::optional<fs::path> stamps;
  if (const auto data = linux_backend::xdgFolder("XDG_DATA_HOME", ".local/share"))
    stamps = *data / "systemd" / "timers";
  return UserTimerFolders{*config / "systemd" / "user", fs::path(runtime) / plain(applicationId), stamps};
}

UserTimers::UserTimers(std::string applicationId, ErrorLog& log)
    : applicationId_(std::move(applicationId)),
      log_(log),
      folders_(userTimerFolders(applicationId_)),
      reports_(std::make_shared<UserTimerReports>(UserTimerReports{&log, false})) {}

// Replies that come later are not logged to a log that may be gone.
UserTimers::~UserTimers() { reports_->log = nullptr; }

void UserTimers::set(GDBusConnection* bus, const DeliverCommand& command, const std::vector<std::int64_t>& dueTimes,
                     bool wait) {
  if (!folders_) return;
  std::optional<UserTimerUnits> units;
  if (!dueTimes.empty()) {
    units = userTimerUnits(applicationId_, command, dueTimes);
    if (!units) {
      log_.writeLine("[qlm] notification timer not written: the program's path cannot be named in a unit");
      return;
    }
  }
  const bool same = units ? (written_ && written_->timer == units->timer && written_->service == units->service)
                          : (!written_ && !fs::exists(folders_->units / (userTimerStem(applicationId_) + ".timer")));
  if (same) return;
  ++rewrites_;
  if (units && !writeUnits(*units, command)) return;
  if (!units) removeUnits();
  written_ = units;
  tellManager(bus, units.has_value(), wait);
}

bool UserTimers::writeUnits(const UserTimerUnits& units, const DeliverCommand& command) {
  const auto stem = userTimerStem(applicationId_);
  std::string failure;
  const bool written = linux_backend::replaceFile(folders_->runtime / environmentFileName,
                                                  userTimerEnvironmentText(command.environment), &failure) &&
                       linux_backend::replaceFile(folders_->units / (stem + ".service"), units.service, &failure) &&
                       linux_backend::replaceFile(folders_->units / (stem + ".timer"), units.timer, &failure);
  if (!written) {
    log_.writeLine("[qlm] notification timer not written: " + failure);
    return false;
  }
  // The manager catches up on times missed while it was down only from its
  // record of the last run: a timer that never ran gets one, dated now.
  if (folders_->stamps) {
    const auto stamp = *folders_->stamps / ("stamp-" + stem + ".timer");
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(stamp, missing))) {
      fs::create_directories(*folders_->stamps, missing);
      linux_backend::replaceFile(stamp, "", &failure);
    }
  }
  // What `systemctl --user enable` does: the manager starts it at each log-in.
  const auto wants = folders_->units / "timers.target.wants";
  const auto link = wants / (stem + ".timer");
  std::error_code error;
  fs::create_directories(wants, error);
  if (fs::read_symlink(link, error) != fs::path("..") / (stem + ".timer")) {
    fs::remove(link, error);
    fs::create_symlink(fs::path("..") / (stem + ".timer"), link, error);
    if (error) log_.writeLine("[qlm] notification timer not enabled (" + std::to_string(error.value()) + ")");
  }
  return true;
}

void UserTimers::removeUnits() {
  const auto stem = userTimerStem(applicationId_);
  std::error_code error;
  fs::remove(folders_->units / "timers.target.wants" / (stem + ".timer"), error);
  fs::remove(folders_->units / (stem + ".timer"), error);
  fs::remove(folders_->units / (stem + ".service"), error);
}

void UserTimers::tellManager(GDBusConnection* bus, bool running, bool wait) {
  if (!bus) return;
  const auto timer = userTimerStem(applicationId_) + ".timer";
  // The manager reads the files again; a running timer restarts with its new times.
  if (wait) {
    if (!running) managerCallNow(bus, "StopUnit", g_variant_new("(ss)", timer.c_str(), "replace"), *reports_, true);
    if (managerCallNow(bus, "Reload", nullptr, *reports_) && running) {
      managerCallNow(bus, "RestartUnit", g_variant_new("(ss)", timer.c_str(), "replace"), *reports_);
    }
    return;
  }
  if (!running) {
    managerCall(bus, "StopUnit", g_variant_new("(ss)", timer.c_str(), "replace"), new Call{reports_, {}, true});
  }
  managerCall(bus, "Reload", nullptr, new Call{reports_, running ? timer : std::string(), false});
}

}  // namespace qlm::gtk
