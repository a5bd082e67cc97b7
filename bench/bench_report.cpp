// Collecting the runs and writing the summary.
#include "bench/bench_report.hpp"

#include "bench/exercises.hpp"
#include "bench/round_figures.hpp"
#include "bench/summary_tables.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace bench {

namespace {

// Reads a benchmark name back into its key and its round.
bool parse_name(const std::string& name, RunKey& key, int& round) {
  // "file/100/create/threads:4/round:2" yields store "file", size 100, operation "create", threads
  // 4 and round 2. A name with fewer than three parts gives false, and the caller passes that run
  // over.
  std::istringstream parts(name);
  std::string size;
  if (!std::getline(parts, key.store, '/') || !std::getline(parts, size, '/') ||
      !std::getline(parts, key.operation, '/')) {
    return false;
  }
  try {
    // std::stoll and std::stoi throw on text that is no number; the catch below turns that into
    // false, with the key perhaps half filled.
    key.size = std::stoll(size);
    constexpr std::string_view kThreads = "threads:";
    constexpr std::string_view kRound = "round:";
    // These parts are told by their prefix, not by position. A name without a threads part leaves
    // key.threads at 0, the key of the single-thread runs.
    for (std::string part; std::getline(parts, part, '/');) {
      if (part.rfind(kThreads, 0) == 0) key.threads = std::stoi(part.substr(kThreads.size()));
      if (part.rfind(kRound, 0) == 0) round = std::stoi(part.substr(kRound.size()));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A statement of 150 characters is shown whole; one of 151 becomes its first 147 and three dots,
// so a line never passes the width.
std::string shortened(const std::string& statement) {
  constexpr std::size_t kWidth = 150;
  if (statement.size() <= kWidth) return statement;
  std::string shown(statement, 0, kWidth - 3);
  shown.append("...");
  return shown;
}

// Only ever clears `sound`, so a failure found earlier by the caller is kept.
void write_checks(std::ostream& out, const std::vector<SqlCheckEntry>& checks, bool& sound) {
  out << "\nSQL check: one operation and one replay on each store, traced and compared\n";
  for (const auto& entry : checks) {
    out << fmt::format(
        "  {:<11} {:>10}  {:<14} {} statements, {}; {}\n", entry.store,
        with_thousands(static_cast<double>(entry.size)), entry.operation, entry.check.store.size(),
        entry.check.same ? "the replay runs the same" : "THE REPLAY DIFFERS",
        entry.check.scans.empty() ? "every row found through an index" : "SCANS A TABLE");
    for (const auto& scan : entry.check.scans) out << "    " << scan << "\n";
    if (!entry.check.scans.empty()) sound = false;
    // The two statement lists are long, so they are printed only where they differ.
    if (entry.check.same) continue;
    sound = false;
    out << "    store runs:\n";
    for (const auto& statement : entry.check.store) out << "      " << statement << "\n";
    out << "    replay runs:\n";
    for (const auto& statement : entry.check.baseline) out << "      " << statement << "\n";
  }
  if (checks.empty()) return;
  out << "\nStatements of each operation, as traced on the first store:\n";
  std::vector<std::string> shown;
  for (const auto& entry : checks) {
    // An operation has one entry for each store and size it was checked on; its first entry stands
    // for the rest here.
    if (std::find(shown.begin(), shown.end(), entry.operation) != shown.end()) continue;
    shown.push_back(entry.operation);
    out << "  " << entry.operation << ":\n";
    for (const auto& statement : entry.check.store) out << "    " << shortened(statement) << "\n";
  }
}

}  // namespace

// The inverse of parse_name: a change to the layout has to be made in both, or the runs no longer
// reach the tables.
std::string benchmark_name(const RunKey& key, int round) {
  if (key.threads > 0) {
    return fmt::format("{}/{}/{}/threads:{}/round:{}", key.store, key.size, key.operation,
                       key.threads, round);
  }
  return fmt::format("{}/{}/{}/round:{}", key.store, key.size, key.operation, round);
}

// The base class prints its lines first, then each run is either filed as a failure, passed over,
// or added to the rates of its key.
void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    RunKey key;
    int round = 0;
    if (!parse_name(run.run_name.function_name, key, round)) continue;
    // Looked at before the counters, since a run stopped by an error has no rate worth keeping.
    // Its entry in failures_ makes write_summary return false.
    if (run.error_occurred) {
      failures_.push_back(run.run_name.function_name + ": " + run.error_message);
      continue;
    }
    if (run.run_type == Run::RT_Aggregate) continue;  // the rounds are this program's repetitions
    // With manual timing the accumulated real time is the operations' own time.
    if (run.real_accumulated_time <= 0 || run.iterations <= 0) continue;
    // Without a baseline rate there is nothing to set the operation against, so the run stays out
    // of the tables.
    const auto baseline = run.counters.find("sql_ops_per_s");
    if (baseline == run.counters.end()) continue;
    // A threads series' iteration is a batch of operations; it counts them itself.
    const auto counted = run.counters.find("ops_per_s");
    // For a single-thread run, 6,400 iterations in 0.2 accumulated seconds make 32,000 operations
    // per second.
    const double rate = counted != run.counters.end()
                            ? counted->second.value
                            : static_cast<double>(run.iterations) / run.real_accumulated_time;
    rates_[key].push_back({round, rate, baseline->second.value});
  }
}

double peak_memory_mib() {
  // The kernel keeps this as a high-water mark for the whole process: it does not fall when a
  // store is freed, so a later figure includes the peaks before it.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The timing tables have no say in the result; only the SQL check and the failed runs can clear
// `sound`, which main turns into exit status 1.
bool write_summary(std::ostream& out, const SummaryReporter& reporter,
                   const std::vector<SqlCheckEntry>& checks,
                   const std::vector<std::pair<std::string, double>>& peaks) {
  bool sound = true;
  out << "\nConnector operations on the embedded host beside the SQL the store runs for them"
      << " (SQLite " << sqlite3_libversion() << ")\n";
  out << "  ops/s and SQL ops/s: in wall-clock time; each round measures the operation and its "
         "SQL\n"
         "  in alternating batches\n";
  write_aims(out);
  write_operations_table(out, reporter.rates());
  write_threads_table(out, reporter.rates());
  write_durability_table(out, reporter.rates());
  write_checks(out, checks, sound);

  out << "\nPeak memory (getrusage ru_maxrss), as each store was finished with:\n";
  for (const auto& [stage, mib] : peaks) {
    out << fmt::format("  {:<54} {:>7.0f} MiB\n", stage, mib);
  }
  for (const auto& failure : reporter.failures()) {
    sound = false;
    out << "FAILED " << failure << "\n";
  }
  return sound;
}

}  // namespace bench
