// Reminders: a "schedule" message with the largest valid list from the page
// to its reply (the delegate on the simulated platform), and a rewrite of the
// app's pending-notification store against a bare write of the same bytes
// (write, fsync, rename, fsync of the folder). Prints the store/bare ratio.
#include "portal/app/app_delegate.hpp"
#include "portal/platform/linux/files/pending_store.hpp"
#include "portal/platform/sim/sim_platform.hpp"
#include "portal/reminders/reminder_constants.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The sim clock's start, in milliseconds since 1970.
constexpr std::int64_t simNowMs = 1772442000000;

// Makes reminderScheduleMax entries with distinct ids. The first is due an hour after the
// simulated clock's start, at 1772445600000, and the rest follow at one-minute steps.
std::string largestSchedule() {
  std::string list;
  for (std::size_t i = 0; i < qlm::reminderScheduleMax; ++i) {
    if (i) list += ",";
    list += R"({"id":"r)" + std::to_string(100000000000000 + i) + R"(","at":)" +
            std::to_string(simNowMs + 3'600'000 + static_cast<std::int64_t>(i) * 60'000) + R"(,"kind":"journal"})";
  }
  return R"({"v":1,"rid":9007199254740991,"type":"schedule","reminders":[)" + list + "]}";
}

// The common payload of both store benchmarks: as many entries as the largest schedule has. Using
// one set for both is what makes their times comparable.
std::vector<qlm::linux_backend::PendingNotification> largestPendingSet() {
  std::vector<qlm::linux_backend::PendingNotification> set;
  for (std::size_t i = 0; i < qlm::reminderScheduleMax; ++i) {
    set.push_back({"qlm-reminder-r" + std::to_string(100000000000000 + i),
                   {"Journal", "A moment for your journal.", true, "kind", "journal", "org.quellmoor.reminders"},
                   simNowMs + static_cast<std::int64_t>(i) * 60'000});
  }
  return set;
}

// Launches the app and loads the portal page once, outside the timed loop, so an iteration covers
// only posting the message and running the simulation until the reply is there.
void scheduleToReply(benchmark::State& state) {
  qlm::sim::SimPlatform sim;
  auto values = std::get<qlm::AppValues>(
      qlm::makeAppValues("https://portal.quellmoor.localhost:8443", qlm::AppFlavor::client(), std::nullopt));
  auto app = qlm::AppDelegate::create(sim, values);
  app->applicationWillFinishLaunching();
  app->applicationDidFinishLaunching();
  // The launch calls above must come first: the page is the view the app created last during
  // launch.
  auto& page = *sim.engine.views.back();
  page.finishLoad(*qlm::Url::parse("https://portal.quellmoor.localhost:8443/portal"));
  const auto body = qlm::ScriptBody::ofText(largestSchedule());
  const qlm::SecurityOrigin origin{"https", "portal.quellmoor.localhost", 8443};
  for (auto _ : state) {
    auto posted = page.postMessage("qlmReminders", body, true, origin);
    sim.run();
    // Fails both when no reply has arrived after sim.run() and when the reply is something other
    // than a dictionary.
    if (!*posted.reply || !std::holds_alternative<qlm::PlistDictionary>(**posted.reply)) {
      state.SkipWithError("no reply");
      break;
    }
    // Empties the simulated notification centre with the timer stopped, so each iteration
    // schedules into an empty list and the clearing is not measured.
    state.PauseTiming();
    sim.notifications.removeAllPendingRequests();
    sim.notifications.requests.clear();
    state.ResumeTiming();
  }
}

// Makes the temporary folder on the first call and returns the same one afterwards, so both
// rewrites work on the same file system and main can remove everything at once. The pattern is a
// local array because mkdtemp writes the chosen name into it.
fs::path scratch() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/qlm-notify-bench-XXXXXX";
    return fs::path(::mkdtemp(pattern));
  }();
  return folder;
}

void storeRewrite(benchmark::State& state) {
  const qlm::linux_backend::PendingStore store(scratch() / "store" / "pending-notifications.json");
  const auto set = largestPendingSet();
  for (auto _ : state) {
    if (!store.write(set)) state.SkipWithError("not written");
  }
}

// The baseline for storeRewrite. The bytes are prepared before the loop, so serialising them is
// not part of this time.
void bareRewrite(benchmark::State& state) {
  const auto path = scratch() / "bare" / "pending-notifications.json";
  fs::create_directories(path.parent_path());
  const std::string bytes = qlm::linux_backend::pendingStoreText(largestPendingSet());
  const std::string temp = path.string() + ".new";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    // A rename changes the folder and not the file, so the folder needs its own fsync for the new
    // name to survive a crash.
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by the full run name, so a repeated run under the same name replaces the earlier time.
    // The value is in the unit the benchmark was registered with; a ratio makes sense only between
    // benchmarks of the same unit.
    for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("reminders/schedule64ToReply", scheduleToReply)->Unit(benchmark::kMicrosecond);
  // Most of a rewrite may be spent waiting for the disk, which CPU time does not show, so wall
  // time decides the number of iterations. UseRealTime also adds /real_time to the run's name,
  // which the lookups below have to include.
  benchmark::RegisterBenchmark("store/rewrite64", storeRewrite)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare/rewrite64", bareRewrite)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.times["bare/rewrite64/real_time"];
  const double store = reporter.times["store/rewrite64/real_time"];
  // Looking up a benchmark that a filter left out gives 0, so without the bare run no ratio is
  // printed. A store time of 300 against a bare time of 200 prints 1.50.
  if (bare > 0) std::printf("\nstore rewrite / bare write with fsync and rename: %.2f\n", store / bare);
  fs::remove_all(scratch());
  benchmark::Shutdown();
  return 0;
}
