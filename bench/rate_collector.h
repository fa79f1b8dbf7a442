// Console reporter that also keeps each benchmark's rate, so a benchmark's main can print its
// results beside its peers' as ratios after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zelkbench {

class RateCollector : public benchmark::ConsoleReporter {
 public:
  // Bytes or items per second, keyed by the benchmark's full name ("BM_Name/arg").
  std::map<std::string, double> rates;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      for (const char* key : {"bytes_per_second", "items_per_second"}) {
        auto it = run.counters.find(key);
        if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The rate of `name`, 0 when it did not run (e.g. filtered out).
  double rate(const std::string& name) const {
    auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  }
};

}  // namespace zelkbench
