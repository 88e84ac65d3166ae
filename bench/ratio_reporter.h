// A Google Benchmark reporter that remembers every run's time and counters, so a program
// can print its figures as ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // In seconds, so benchmarks printed in different units still compare.
            times_[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters) {
                counters_[run.benchmark_name() + "/" + name] = counter.value;
            }
        }
    }

    // Time of `measured` over time of `baseline`.
    void print_ratio(const char* label, const std::string& measured,
                     const std::string& baseline) const {
        print(label, times_, measured, baseline);
    }

    // Real time per iteration of `name` in seconds; 0 when it did not run.
    double seconds(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? 0 : found->second;
    }

    // Counter "benchmark/counter" of `measured` over that of `baseline`.
    void print_counter_ratio(const char* label, const std::string& measured,
                             const std::string& baseline) const {
        print(label, counters_, measured, baseline);
    }

  private:
    static void print(const char* label, const std::map<std::string, double>& values,
                      const std::string& measured, const std::string& baseline) {
        const auto a = values.find(measured);
        const auto b = values.find(baseline);
        if (a != values.end() && b != values.end() && b->second > 0) {
            std::printf("%-52s %6.2fx\n", label, a->second / b->second);
        }
    }

    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
};

}  // namespace bench
