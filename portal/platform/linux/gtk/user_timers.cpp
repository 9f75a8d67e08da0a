/*
 * Schedules one run of a command at a wall clock time through the user's systemd manager, and
 * takes it back again. start() describes a transient timer and the service it triggers and sends
 * both in one asynchronous D-Bus call; the reply arrives later in a callback that at most writes a
 * log line. No list of timers is kept: stop() builds the unit name again from the application id,
 * identifier and due time, so it must be given the same values start() got.
 */
#include "portal/platform/linux/gtk/user_timers.hpp"

#include "portal/platform/application.hpp"

#include <ctime>

namespace qlm::gtk {

namespace {
constexpr const char* managerName = "org.freedesktop.systemd1";
constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";

// Works byte by byte: "a_b/c" becomes "a-b-c", and a two-byte UTF-8 letter becomes two dashes.
std::string plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    out.push_back(ok ? c : '-');
  }
  return out;
}

// What the reply callback needs once start() has returned. The flag is shared, so it outlives the
// UserTimers object; the log is a plain pointer and has to outlive calls still in flight.
struct Call {
  ErrorLog* log;
  std::shared_ptr<bool> loggedMissing;
};
}  // namespace

// The due time is part of the name, so a request moved to another time gets a unit of its own:
// "app", "a/b" and 1500 give "app-a-b-1500".
std::string userTimerUnit(const std::string& applicationId, const std::string& identifier, std::int64_t dueMs) {
  return plain(applicationId) + "-" + plain(identifier) + "-" + std::to_string(dueMs);
}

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

void UserTimers::start(GDBusConnection* bus, const DeliverCommand& command, const std::string& identifier,
                       std::int64_t dueMs) {
  if (!bus) return;
  // Both units share this stem: a timer that names no unit triggers the service of the same name.
  const auto stem = userTimerUnit(applicationId_, identifier, dueMs);
  GVariantBuilder argv;
  g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
  // ExecStart takes the path and the whole argv separately, so the executable appears again as
  // argument zero.
  g_variant_builder_add(&argv, "s", command.executable.c_str());
  for (const auto& argument : command.arguments) g_variant_builder_add(&argv, "s", argument.c_str());
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("as"));
  for (const auto& pair : command.environment) g_variant_builder_add(&environment, "s", pair.c_str());

  GVariantBuilder service;
  g_variant_builder_init(&service, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(
      &service, "(sv)", "ExecStart",
      g_variant_new_parsed("[(%s, %@as, false)]", command.executable.c_str(), g_variant_builder_end(&argv)));
  g_variant_builder_add(&service, "(sv)", "Environment", g_variant_builder_end(&environment));
  // The service travels as an auxiliary unit of the same call, so it is defined together with the
  // timer that needs it.
  GVariantBuilder aux;
  g_variant_builder_init(&aux, G_VARIANT_TYPE("a(sa(sv))"));
  g_variant_builder_add(&aux, "(s@a(sv))", (stem + ".service").c_str(), g_variant_builder_end(&service));

  GVariantBuilder timer;
  g_variant_builder_init(&timer, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(&timer, "(sv)", "Description", g_variant_new_string("Quellmoor notification"));
  g_variant_builder_add(&timer, "(sv)", "TimersCalendar",
                        g_variant_new_parsed("[(%s, %s)]", "OnCalendar", userTimerCalendar(dueMs).c_str()));
  // One second in microseconds; systemd's default accuracy would let the timer drift by up to a
  // minute.
  g_variant_builder_add(&timer, "(sv)", "AccuracyUSec", g_variant_new_uint64(1000000));
  // Lets systemd unload the timer once it has elapsed.
  g_variant_builder_add(&timer, "(sv)", "RemainAfterElapse", g_variant_new_boolean(FALSE));

  // Owned by the callback below, which takes it into a unique_ptr on success and failure alike.
  auto* call = new Call{&log_, loggedMissing_};
  g_dbus_connection_call(
      bus, managerName, managerPath, managerInterface, "StartTransientUnit",
      g_variant_new("(ss@a(sv)@a(sa(sv)))", (stem + ".timer").c_str(), "fail", g_variant_builder_end(&timer),
                    g_variant_builder_end(&aux)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> done(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        // Without a service manager a reminder missed while closed shows at the next start.
        if (!*done->loggedMissing) {
          *done->loggedMissing = true;
          done->log->writeLine("[qlm] no user service manager timer (" + std::string(g_quark_to_string(error->domain)) +
                               " " + std::to_string(error->code) + "), missed reminders show at the next start");
        }
        g_error_free(error);
      },
      call);
}

// Stops just the timer; a service it has already launched goes on with its delivery.
void UserTimers::stop(GDBusConnection* bus, const std::string& identifier, std::int64_t dueMs) {
  if (!bus) return;
  const auto unit = userTimerUnit(applicationId_, identifier, dueMs) + ".timer";
  // A timer that already elapsed or never started is no error worth a line.
  g_dbus_connection_call(bus, managerName, managerPath, managerInterface, "StopUnit",
                         g_variant_new("(ss)", unit.c_str(), "replace"), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                         nullptr, nullptr, nullptr);
}

}  // namespace qlm::gtk
