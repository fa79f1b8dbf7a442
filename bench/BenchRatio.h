#pragma once
// Benchmark reporting shared by every benchmark: a console reporter that keeps each run's time
// and rate, so a benchmark can print its results beside its peers' as ratios after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelkbench {

// Smoke mode: the test command runs every benchmark once with ZELK_BENCH_SMOKE=1 only to show
// that it still builds and runs, so benchmarks on large inputs take a small size then.
inline bool smokeRun() {
  const char* value = std::getenv("ZELK_BENCH_SMOKE");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// `full`, or `smoke` in a smoke run.
template <typename T>
T smokeOr(T full, T smoke) {
  return smokeRun() ? smoke : full;
}

// With repetitions each repetition is reported, then their aggregates: the mean stands for the
// benchmark, while the median, standard deviation and coefficient of variation rows would pair
// as times or rates that are not the benchmark's.
inline bool standsForBenchmark(const benchmark::BenchmarkReporter::Run& run) {
  return run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate ||
         run.aggregate_name == "mean";
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!standsForBenchmark(run)) continue;
      if (run.iterations > 0)
        seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
      // A mean is filed under its benchmark's name, so ratios also pair repeated runs.
      const std::string name = run.run_name.str();
      times[name] = run.GetAdjustedRealTime();
      times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
      for (const char* key : {"bytes_per_second", "items_per_second"}) {
        auto it = run.counters.find(key);
        if (it != run.counters.end()) rates[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The rate (bytes or items per second) of `name`, 0 when it did not run.
  double rate(const std::string& name) const {
    auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  }

  // Prints "subject / peer = ratio" of their times (full names or the part before the first
  // '/'); nothing when either did not run.
  void printRatio(const std::string& subject, const std::string& peer) const {
    auto a = times.find(subject), b = times.find(peer);
    if (a == times.end() || b == times.end() || b->second <= 0.0) return;
    std::printf("%s / %s = %.3f\n", subject.c_str(), peer.c_str(), a->second / b->second);
  }

  // Seconds of real time per iteration by registered name, 0 when it did not run.
  double secondsPerIteration(const std::string& name) const {
    auto it = seconds.find(name);
    return it == seconds.end() ? 0.0 : it->second;
  }

  std::map<std::string, double> seconds;
  // Real time per iteration, by full benchmark name and by the name before its first '/'.
  std::map<std::string, double> times;
  std::map<std::string, double> rates;
};
using RateCollector = RecordingReporter;
using RatioReporter = RecordingReporter;

// Runs the registered benchmarks, then prints for each (ours, peer) pair the ratio of their
// real times per iteration: below 1 means ours is faster than the peer.
inline int runWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [ours, peer] : pairs) reporter.printRatio(ours, peer);
  benchmark::Shutdown();
  return 0;
}

}  // namespace zelkbench
