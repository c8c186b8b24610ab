#pragma once
// Shared main() for the benchmark programs: runs the registered benchmarks, then prints each
// declared ratio (a measured path against its reference) beside the goal it must meet.
//
// Times are the mean real time per iteration. With --benchmark_repetitions the "mean"
// aggregate is used when it was reported, else the mean of the repetitions; the other
// aggregates (median, stddev, cv) are never mixed in. Each side of a ratio can be scaled,
// e.g. by 1/N to compare time per item at two sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

struct Ratio {
  std::string label;        // what is compared, printed as is
  std::string numerator;    // full benchmark name, e.g. "BM_EngineFrame/1000"
  std::string denominator;  // full benchmark name of the reference
  double goal = 0;          // the goal for numerator / denominator; 0 for none
  bool atMost = true;       // goal is an upper bound (else a lower bound)
  double numeratorScale = 1;
  double denominatorScale = 1;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that piped output and logs stay plain text.
  explicit RatioReporter(std::vector<Ratio> ratios)
      : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      const std::string name = r.run_name.str();
      const double perIter = r.real_accumulated_time / static_cast<double>(r.iterations);
      if (r.run_type == Run::RT_Iteration) {
        auto& s = samples_[name];
        s.first += perIter;
        s.second += 1;
      } else if (r.aggregate_name == "mean") {
        means_[name] = perIter;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // Written to the reporter's own stream, after its last line.
    std::ostream& out = GetOutputStream();
    char line[512];
    for (const auto& q : ratios_) {
      double num = 0, den = 0;
      if (!Lookup(q.numerator, num) || !Lookup(q.denominator, den) || den <= 0) {
        std::snprintf(line, sizeof line, "ratio %s: not measured in this run\n", q.label.c_str());
        out << line;
        continue;
      }
      const double ratio = (num * q.numeratorScale) / (den * q.denominatorScale);
      if (q.goal > 0) {
        const bool met = q.atMost ? ratio <= q.goal : ratio >= q.goal;
        std::snprintf(line, sizeof line, "ratio %s: %.2f (goal %s %.2f: %s)\n", q.label.c_str(), ratio,
                      q.atMost ? "<=" : ">=", q.goal, met ? "met" : "missed");
      } else {
        std::snprintf(line, sizeof line, "ratio %s: %.2f\n", q.label.c_str(), ratio);
      }
      out << line;
    }
    out.flush();
  }

 private:
  bool Lookup(const std::string& name, double& out) const {
    if (auto m = means_.find(name); m != means_.end()) {
      out = m->second;
      return true;
    }
    if (auto s = samples_.find(name); s != samples_.end() && s->second.second > 0) {
      out = s->second.first / s->second.second;
      return true;
    }
    return false;
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, std::pair<double, int>> samples_;
  std::map<std::string, double> means_;
};

// Runs the benchmarks selected on the command line and prints the ratios after them.
inline int Main(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio
