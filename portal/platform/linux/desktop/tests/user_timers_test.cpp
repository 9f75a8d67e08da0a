// The service manager's units as written, checked by systemd's own tools.
#include "portal/platform/linux/desktop/user_timers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun runAnalyze(std::vector<std::string> arguments) {
  ToolRun run;
  gchar* program = g_find_program_in_path("systemd-analyze");
  if (!program) return run;
  std::vector<const gchar*> argv{program};
  for (const auto& each : arguments) argv.push_back(each.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
               &status, nullptr);
  run.status = g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
  run.out = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  g_free(program);
  return run;
}

bool haveAnalyze() {
  gchar* program = g_find_program_in_path("systemd-analyze");
  g_free(program);
  return program != nullptr;
}

TEST(UserTimers, TheCalendarTimeIsTheWholeUtcSecondAtOrAfterTheDueTime) {
  struct Row {
    std::int64_t dueMs;
    const char* calendar;
    const char* why;
  };
  const Row rows[] = {
      {1772442000000, "2026-03-02 09:00:00 UTC", "a whole second stays"},
      {1772442000001, "2026-03-02 09:00:01 UTC", "never before its time"},
      {1772442059999, "2026-03-02 09:01:00 UTC", "rounds up across the minute"},
      {1798761599500, "2027-01-01 00:00:00 UTC", "and across the year"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(userTimerCalendar(row.dueMs), row.calendar) << row.why;
    if (!haveAnalyze()) continue;
    const auto run = runAnalyze({"calendar", row.calendar});
    EXPECT_NE(run.out.find(std::string("Normalized form: ") + row.calendar), std::string::npos)
        << "systemd reads it as that very time: " << run.out;
  }
}

TEST(UserTimers, TheUnitsNameTheProgramAsWrittenAndPassSystemdsCheck) {
  const fs::path folder = fs::temp_directory_path() / ("qlm-units-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "a b%c$d");
  // A path with a space, the manager's specifier and variable characters.
  const auto program = folder / "a b%c$d" / "quell moor";
  fs::copy_file("/bin/true", program);
  const DeliverCommand command{program.string(), {"--deliver-pending", "50% $HOME"}, {}};
  const auto units = userTimerUnits("org.quellmoor.portal", command, {1772442000000, 1772445600000});
  ASSERT_TRUE(units);
  EXPECT_NE(units->timer.find("OnCalendar=2026-03-02 09:00:00 UTC\nOnCalendar=2026-03-02 10:00:00 UTC\n"),
            std::string::npos)
      << units->timer;
  EXPECT_NE(units->service.find("\"--deliver-pending\" \"50%% $$HOME\"\n"), std::string::npos)
      << "arguments reach the program as written: " << units->service;
  std::string doubled = program.string();
  doubled.replace(doubled.find('%'), 1, "%%");
  EXPECT_NE(units->service.find("ConditionPathExists=" + doubled + "\n"), std::string::npos)
      << "a removed program is skipped, not failed: " << units->service;
  EXPECT_NE(units->timer.find("Persistent=true"), std::string::npos) << "a time missed while logged out fires";
  EXPECT_NE(units->timer.find("WantedBy=timers.target"), std::string::npos) << "started at each log-in";
  const auto stem = userTimerStem("org.quellmoor.portal");
  std::ofstream(folder / (stem + ".timer")) << units->timer;
  std::ofstream(folder / (stem + ".service")) << units->service;
  if (haveAnalyze()) {
    const auto run = runAnalyze(
        {"verify", "--man=no", (folder / (stem + ".timer")).string(), (folder / (stem + ".service")).string()});
    EXPECT_EQ(run.status, 0) << "the program is found where it is: " << run.out << units->service;
  }
  fs::remove_all(folder);

  const DeliverCommand broken{"/opt/quell\nmoor", {"--deliver-pending"}, {}};
  EXPECT_FALSE(userTimerUnits("org.quellmoor.portal", broken, {1772442000000})) << "a line break would add a setting";
}

TEST(UserTimers, TheEnvironmentFileKeepsValuesLiteralAndLeavesOutWhatCannotBeQuoted) {
  struct Row {
    const char* pair;
    const char* line;
  };
  const Row rows[] = {
      {"DISPLAY=:0", "DISPLAY=':0'\n"},
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
       "DBUS_SESSION_BUS_ADDRESS='unix:path=/run/user/1000/bus'\n"},
      {"HOME=/home/a $b\\c", "HOME='/home/a $b\\c'\n"},
      {"HOME=/home/it's", ""},
      {"HOME=/home/a\nDISPLAY=:9", ""},
      {"=x", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(userTimerEnvironmentText({row.pair}), row.line) << row.pair;
}

}  // namespace
}  // namespace qlm::gtk
