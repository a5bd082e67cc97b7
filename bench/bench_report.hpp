// The benchmark's report: Google Benchmark's own lines as the runs finish, then one table of
// operations per second beside the SQL baseline, the ratio of each operation to its baseline,
// how each operation's cost grows with the store, the SQL check, and the run's peak memory.
//
// Each benchmark measures an operation and its baseline in alternating batches; it runs in
// several rounds, and the tables give the median of the rounds with their lowest and highest.
#pragma once

#include "bench/sql_check.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace bench {

// What a benchmark name stands for: "<store>/<size>/<operation>/round:<n>", or
// "<store>/<size>/<operation>/threads:<t>/round:<n>" in the threads series.
struct RunKey {
  std::string store;
  std::int64_t size = 0;
  std::string operation;
  int threads = 0;  // of the threads series; 0 for the operations measured on one thread alone
  auto tied() const { return std::tie(store, size, operation, threads); }
  bool operator<(const RunKey& other) const { return tied() < other.tied(); }
};

std::string benchmark_name(const RunKey& key, int round);

class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Of each finished round: the operations per second through the module, and of the baseline.
  struct Rates {
    int round = 0;
    double operation = 0;
    double baseline = 0;
  };
  const std::map<RunKey, std::vector<Rates>>& rates() const { return rates_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::map<RunKey, std::vector<Rates>> rates_;
  std::vector<std::string> failures_;
};

struct SqlCheckEntry {
  std::string store;
  std::int64_t size = 0;
  std::string operation;
  SqlCheck check;
};

// The largest resident set of the process so far, in mebibytes.
double peak_memory_mib();

// Writes the summary; returns false when a run failed or a baseline does not match its operation.
bool write_summary(std::ostream& out, const SummaryReporter& reporter,
                   const std::vector<SqlCheckEntry>& checks,
                   const std::vector<std::pair<std::string, double>>& peaks);

}  // namespace bench
