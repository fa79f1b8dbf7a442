#pragma once
// A Google Benchmark console reporter that also keeps each benchmark's real time per
// iteration (keyed by the name before the first '/'; the mean when repeated), so that a
// benchmark's main can print it beside a peer measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the mean stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      std::string name = run.benchmark_name();
      times_[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
  }
  // Prints "subject / peer = ratio" of their times; nothing when either did not run.
  void printRatio(const char* subject, const char* peer) const {
    auto s = times_.find(subject), p = times_.find(peer);
    if (s == times_.end() || p == times_.end() || p->second <= 0.0) return;
    std::printf("%s / %s = %.2f\n", subject, peer, s->second / p->second);
  }

private:
  std::map<std::string, double> times_;
};
