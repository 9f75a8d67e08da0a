// How much the strict page-message readers cost over a bare JSON parse of the
// same text, and how fast addresses are classified. Prints strict/bare ratios.
#include "bench/messages.hpp"
#include "portal/core/app_flavor.hpp"
#include "portal/navigation/window_target.hpp"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The body is made once before the loop, so only the strict reader is timed. The check beforehand
// stops the benchmark with an error when the message is refused, as timing an early refusal would
// make the reader look fast.
void strictParse(benchmark::State& state, const qlm::bench::MessageKind* kind) {
  auto body = qlm::ScriptBody::ofText(kind->largestValid);
  if (!kind->parses(body)) state.SkipWithError("the largest valid message does not parse");
  for (auto _ : state) benchmark::DoNotOptimize(kind->parses(body));
}

// The baseline both printed ratios divide by: Boost.JSON parsing the same text from scratch in
// each iteration, without checking what the message means.
void bareParse(benchmark::State& state, const qlm::bench::MessageKind* kind) {
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(kind->largestValid));
}

void nlohmannParse(benchmark::State& state, const qlm::bench::MessageKind* kind) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(kind->largestValid));
}

// Mixes the portal's own pages, one with capitals and an explicit port, with another site, a blob
// address and schemes that are not web pages. The addresses are parsed before the loop, so only
// the classification is timed.
void classifyAddresses(benchmark::State& state) {
  const std::vector<std::string> texts = {
      "https://portal.example.org/portal/messages?tab=inbox",
      "https://PORTAL.example.org:443/signin",
      "https://portal.example.org/about/team",
      "https://www.elsewhere.org/page#x",
      "blob:https://portal.example.org/6f1c0f6e-9a43-4d8b",
      "mailto:care@example.org",
      "about:blank#top",
      "facetime:+15551234",
  };
  std::vector<std::optional<qlm::Url>> urls;
  for (const auto& text : texts) urls.push_back(qlm::Url::parse(text));
  const qlm::MediaCaptureOrigin practice("https", "portal.example.org", 0);
  for (auto _ : state) {
    for (const auto& url : urls) benchmark::DoNotOptimize(qlm::windowTarget(url, practice, qlm::AppFlavor::client()));
  }
  // One iteration classifies the whole list, so 1000 iterations count as 8000 items and the
  // reported rate is per address.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("windowTarget/mix8", classifyAddresses);
  for (const auto& kind : qlm::bench::messageKinds()) {
    // The joined name is a temporary that lasts only for this call, while the pointer to kind is
    // used when the benchmarks run. That works because the loop variable is a reference into the
    // static table; a copy would leave the pointer dangling.
    benchmark::RegisterBenchmark(("strict/" + kind.name).c_str(), strictParse, &kind);
    benchmark::RegisterBenchmark(("bare/" + kind.name).c_str(), bareParse, &kind);
    benchmark::RegisterBenchmark(("nlohmann/" + kind.name).c_str(), nlohmannParse, &kind);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-22s %8s %10s %14s\n", "message kind", "bytes", "strict/bare", "nlohmann/bare");
  for (const auto& kind : qlm::bench::messageKinds()) {
    // The names here must match the registered ones exactly. A name that did not run yields 0,
    // which skips the whole row for a missing bare run and prints 0.00 for a missing strict or
    // nlohmann one.
    double bare = reporter.times["bare/" + kind.name];
    if (bare <= 0) continue;
    std::printf("%-22s %8zu %10.2f %14.2f\n", kind.name.c_str(), kind.largestValid.size(),
                reporter.times["strict/" + kind.name] / bare, reporter.times["nlohmann/" + kind.name] / bare);
  }
  benchmark::Shutdown();
  return 0;
}
