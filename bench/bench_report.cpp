// Collecting the runs and writing the summary.
#include "bench/bench_report.hpp"

#include "bench/exercises.hpp"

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

// The limits the summary holds each operation to.
constexpr double kMostTimesBaseline = 1.5;
constexpr double kMostGrowth = 2.0;

bool parse_name(const std::string& name, RunKey& key) {
  std::istringstream parts(name);
  std::string size;
  if (!std::getline(parts, key.store, '/') || !std::getline(parts, size, '/') ||
      !std::getline(parts, key.operation, '/')) {
    return false;
  }
  try {
    key.size = std::stoll(size);
    std::string threads;
    constexpr std::string_view kThreads = "threads:";
    if (std::getline(parts, threads, '/') && threads.rfind(kThreads, 0) == 0) {
      key.threads = std::stoi(threads.substr(kThreads.size()));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using Rates = SummaryReporter::Rates;

// The median rates of a benchmark's rounds, each taken on its own; nothing when no round finished.
std::optional<Rates> median_rates(const std::map<RunKey, std::vector<Rates>>& rates,
                                  const RunKey& key) {
  auto found = rates.find(key);
  if (found == rates.end() || found->second.empty()) return std::nullopt;
  std::vector<double> operation;
  std::vector<double> baseline;
  for (const auto& round : found->second) {
    operation.push_back(round.operation);
    baseline.push_back(round.baseline);
  }
  return Rates{median(operation), median(baseline)};
}

std::string with_thousands(double value) {
  const std::string digits = std::to_string(static_cast<long long>(value + 0.5));
  std::string grouped;
  for (std::size_t index = 0; index < digits.size(); ++index) {
    if (index > 0 && (digits.size() - index) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[index]);
  }
  return grouped;
}

std::string shortened(const std::string& statement) {
  constexpr std::size_t kWidth = 150;
  if (statement.size() <= kWidth) return statement;
  std::string shown(statement, 0, kWidth - 3);
  shown.append("...");
  return shown;
}

// Table rows in the order the benchmarks ran: store kinds as they came, sizes ascending,
// operations in report order.
void write_table(std::ostream& out, const std::map<RunKey, std::vector<Rates>>& rates) {
  std::vector<std::string> stores;
  std::set<std::int64_t> sizes;
  for (const auto& [key, unused] : rates) {
    if (std::find(stores.begin(), stores.end(), key.store) == stores.end()) {
      stores.push_back(key.store);
    }
    sizes.insert(key.size);
  }
  std::sort(stores.begin(), stores.end(), [](const auto& a, const auto& b) {
    return (a == "memory") > (b == "memory");  // in memory first, as the runs go
  });

  out << fmt::format("{:<7} {:>10}  {:<42} {:>9} {:>10} {:>6} {:>7}\n", "store", "configs",
                     "operation", "ops/s", "SQL ops/s", "ratio", "growth");
  for (const auto& store : stores) {
    for (const auto& operation : measured_operations()) {
      std::optional<double> smallest;
      for (const auto size : sizes) {
        const auto measured = median_rates(rates, RunKey{store, size, operation.key});
        if (!measured) continue;
        if (!smallest) smallest = measured->operation;
        const double ratio = measured->baseline / measured->operation;
        const double growth = *smallest / measured->operation;
        const bool within = ratio <= kMostTimesBaseline && growth <= kMostGrowth;
        out << fmt::format("{:<7} {:>10}  {:<42} {:>9} {:>10} {:>6.2f} {:>7.2f}{}\n", store,
                           with_thousands(static_cast<double>(size)), operation.title,
                           with_thousands(measured->operation), with_thousands(measured->baseline),
                           ratio, growth, within ? "" : "  over");
      }
    }
  }
}

// The threads series, each count of threads beside the one-thread rate of its operation.
void write_threads_table(std::ostream& out, const std::map<RunKey, std::vector<Rates>>& rates) {
  bool any = false;
  for (const auto& [key, unused] : rates) any = any || key.threads > 0;
  if (!any) return;
  out << "\nThreads series: operations from several threads at once on one node, all threads'\n"
         "operations per second together; the SQL from as many threads through one connection,\n"
         "one thread at a time; factor: rate / the one-thread rate\n";
  out << fmt::format("{:<7} {:>10}  {:<30} {:>7} {:>9} {:>7} {:>10} {:>7}\n", "store", "configs",
                     "operation", "threads", "ops/s", "factor", "SQL ops/s", "factor");
  for (const auto& [key, unused] : rates) {
    if (key.threads == 0) continue;
    const auto measured = median_rates(rates, key);
    if (!measured) continue;
    RunKey one_thread = key;
    one_thread.threads = 1;
    const auto alone = median_rates(rates, one_thread);
    std::string title = key.operation;
    for (const auto& operation : measured_operations()) {
      if (operation.key == key.operation) title = operation.title;
    }
    out << fmt::format("{:<7} {:>10}  {:<30} {:>7} {:>9} {:>7} {:>10} {:>7}\n", key.store,
                       with_thousands(static_cast<double>(key.size)), title, key.threads,
                       with_thousands(measured->operation),
                       alone ? fmt::format("{:.2f}", measured->operation / alone->operation) : "-",
                       with_thousands(measured->baseline),
                       alone ? fmt::format("{:.2f}", measured->baseline / alone->baseline) : "-");
  }
}

void write_checks(std::ostream& out, const std::vector<SqlCheckEntry>& checks, bool& sound) {
  out << "\nSQL check: one operation and one replay on each store, traced and compared\n";
  for (const auto& entry : checks) {
    out << fmt::format(
        "  {:<7} {:>10}  {:<14} {} statements, {}; {}\n", entry.store,
        with_thousands(static_cast<double>(entry.size)), entry.operation, entry.check.store.size(),
        entry.check.same ? "the replay runs the same" : "THE REPLAY DIFFERS",
        entry.check.scans.empty() ? "every row found through an index" : "SCANS A TABLE");
    for (const auto& scan : entry.check.scans) out << "    " << scan << "\n";
    if (!entry.check.scans.empty()) sound = false;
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
    if (std::find(shown.begin(), shown.end(), entry.operation) != shown.end()) continue;
    shown.push_back(entry.operation);
    out << "  " << entry.operation << ":\n";
    for (const auto& statement : entry.check.store) out << "    " << shortened(statement) << "\n";
  }
}

}  // namespace

std::string benchmark_name(const RunKey& key, int round) {
  if (key.threads > 0) {
    return fmt::format("{}/{}/{}/threads:{}/round:{}", key.store, key.size, key.operation,
                       key.threads, round);
  }
  return fmt::format("{}/{}/{}/round:{}", key.store, key.size, key.operation, round);
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    RunKey key;
    if (!parse_name(run.run_name.function_name, key)) continue;
    if (run.error_occurred) {
      failures_.push_back(run.run_name.function_name + ": " + run.error_message);
      continue;
    }
    if (run.run_type == Run::RT_Aggregate) continue;  // the rounds are this program's repetitions
    // With manual timing the accumulated real time is the operations' own time.
    if (run.real_accumulated_time <= 0 || run.iterations <= 0) continue;
    const auto baseline = run.counters.find("sql_ops_per_s");
    if (baseline == run.counters.end()) continue;
    // A threads series' iteration is a batch of operations; it counts them itself.
    const auto counted = run.counters.find("ops_per_s");
    const double rate = counted != run.counters.end()
                            ? counted->second.value
                            : static_cast<double>(run.iterations) / run.real_accumulated_time;
    rates_[key].push_back({rate, baseline->second.value});
  }
}

double peak_memory_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

bool write_summary(std::ostream& out, const SummaryReporter& reporter,
                   const std::vector<SqlCheckEntry>& checks,
                   const std::vector<std::pair<std::string, double>>& peaks) {
  bool sound = true;
  out << "\nConnector operations on the embedded host beside the SQL the store runs for them"
      << " (SQLite " << sqlite3_libversion() << ")\n";
  out << "  ops/s and SQL ops/s: medians of the rounds, in wall-clock time; each round measures\n"
         "  the operation and its SQL in alternating batches\n";
  out << fmt::format("  ratio: cost of the operation / cost of its SQL (aim: at most {})\n",
                     kMostTimesBaseline);
  out << fmt::format(
      "  growth: cost at this size / cost at the smallest size (aim: at most {})\n\n", kMostGrowth);
  write_table(out, reporter.rates());
  write_threads_table(out, reporter.rates());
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
