// Writing the summary's tables from the rates of every round.
#include "bench/summary_tables.hpp"

#include "bench/exercises.hpp"
#include "bench/round_figures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace bench {

namespace {

using Rates = SummaryReporter::Rates;
using Rounds = std::vector<Rates>;

// What the module aims at: in memory at most twice its SQL, on the file store, whose commits
// set the pace of both, at most 1.5 times; at most twice the cost at the smallest size; with 8
// threads at least 1.5 times the one-thread rate in memory and no slower than one thread on the
// file store, whose fsyncs bound what threads can add.
constexpr double kMostTimesSqlInMemory = 2.0;
constexpr double kMostTimesSqlOnFile = 1.5;
constexpr double kMostGrowth = 2.0;
constexpr int kAimedThreads = 8;
constexpr double kLeastThreadsFactorInMemory = 1.5;
constexpr double kLeastThreadsFactorOnFile = 1.0;

// These texts are compared with RunKey::store, and aims, row order and the durability pairing all
// hang on them. A store kind spelled otherwise would be held to the file aims and sorted last.
constexpr const char* kMemory = "memory";
constexpr const char* kFile = "file";
constexpr const char* kFileNormal = "file-normal";

// Every store but the in-memory one gets the file aim, so "file-normal" is held to 1.5 just as
// "file" is.
double most_times_sql(const std::string& store) {
  return store == kMemory ? kMostTimesSqlInMemory : kMostTimesSqlOnFile;
}

double least_threads_factor(const std::string& store) {
  return store == kMemory ? kLeastThreadsFactorInMemory : kLeastThreadsFactorOnFile;
}

// A missing key and a key without rounds both give null, so callers need one test. The pointer
// leads into `rates` and is good only while that entry stays in place.
const Rounds* rounds_of(const RoundRates& rates, const RunKey& key) {
  const auto found = rates.find(key);
  return found == rates.end() || found->second.empty() ? nullptr : &found->second;
}

std::optional<Spread> spread(const Rounds& rounds, const std::function<double(const Rates&)>& of) {
  std::vector<double> values;
  for (const auto& round : rounds) values.push_back(of(round));
  return spread_of(std::move(values));
}

// `of(a, b)` for every round that both measured, paired by its number.
std::optional<Spread> paired(const Rounds& a, const Rounds& b,
                             const std::function<double(const Rates&, const Rates&)>& of) {
  // Comparing within a round keeps a slow spell of the machine from distorting the factor, as it
  // weighs on both sides. With rates 100 and 50 in round 1 and 60 and 30 in round 2, a / b is 2
  // both times, though the rates themselves moved. A round found on one side only adds nothing.
  std::vector<double> values;
  for (const auto& one : a) {
    for (const auto& other : b) {
      if (one.round == other.round) values.push_back(of(one, other));
    }
  }
  return spread_of(std::move(values));
}

double operation_rate(const Rates& rates) { return rates.operation; }
double sql_rate(const Rates& rates) { return rates.baseline; }

// A key that is not among the measured operations stands as its own title, so its row is still
// printed.
std::string title_of(const std::string& key) {
  for (const auto& operation : measured_operations()) {
    if (operation.key == key) return operation.title;
  }
  return key;
}

// The store kinds and sizes the rates hold, in memory first as the runs go, sizes ascending.
std::vector<std::string> stores_in(const RoundRates& rates) {
  std::vector<std::string> stores;
  for (const auto& [key, unused] : rates) {
    if (std::find(stores.begin(), stores.end(), key.store) == stores.end()) {
      stores.push_back(key.store);
    }
  }
  // Ranks the names for the sort: memory, then file, then any other kind. The order among several
  // kinds of rank 2 would be unspecified, as std::sort is not stable.
  const auto rank = [](const std::string& store) {
    return store == kMemory ? 0 : store == kFile ? 1 : 2;
  };
  std::sort(stores.begin(), stores.end(),
            [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return stores;
}

// Sizes are gathered over all stores and operations, so one of them may have no rounds for a given
// row; the tables skip such a row. The set's ascending order is what lets the operations table
// take its first hit as the smallest size.
std::set<std::int64_t> sizes_in(const RoundRates& rates) {
  std::set<std::int64_t> sizes;
  for (const auto& [key, unused] : rates) sizes.insert(key.size);
  return sizes;
}

std::string text_or_dash(const std::optional<Spread>& spread, std::string (*text)(const Spread&)) {
  return spread ? text(*spread) : "-";
}

// Headings and figures go through the same format, which keeps the columns aligned. The trailing
// {} without a width takes the mark, empty in the heading and in unmarked rows.
constexpr const char* kOperationRow = "{:<11} {:>9}  {:<42} {:>24} {:>24} {:>17} {:>17}{}\n";
constexpr const char* kThreadsRow = "{:<7} {:>7}  {:<28} {:>7} {:>24} {:>17} {:>24} {:>17}{}\n";
constexpr const char* kDurabilityRow = "{:>9}  {:<42} {:>22} {:>22} {:>17} {:>22} {:>22} {:>17}\n";

}  // namespace

// The aims are printed from the constants that the marks are decided by, so changing a constant
// changes both together.
void write_aims(std::ostream& out) {
  out << fmt::format(
      "  ratio: cost of the operation / cost of its SQL (aim: at most {} in memory, {} on the "
      "file store)\n",
      kMostTimesSqlInMemory, kMostTimesSqlOnFile);
  out << fmt::format(
      "  growth: cost at this size / cost at the smallest size, round by round (aim: at most "
      "{})\n",
      kMostGrowth);
  out << "  each figure: the median of the rounds (lowest-highest); \"over\" marks a median past "
         "its aim\n\n";
}

void write_operations_table(std::ostream& out, const RoundRates& rates) {
  const auto sizes = sizes_in(rates);
  out << fmt::format(kOperationRow, "store", "configs", "operation", "ops/s", "SQL ops/s", "ratio",
                     "growth", "");
  for (const auto& store : stores_in(rates)) {
    for (const auto& operation : measured_operations()) {
      // Starts anew for each store and operation, so growth never compares across either of them.
      const Rounds* smallest = nullptr;
      for (const auto size : sizes) {
        const Rounds* rounds = rounds_of(rates, RunKey{store, size, operation.key});
        if (rounds == nullptr) continue;
        // The base is the smallest size this operation was measured at in this store, which need
        // not be the smallest of the table. Its own row is paired with itself and shows a growth
        // of 1.
        if (smallest == nullptr) smallest = rounds;
        // Cost is the inverse of a rate, so the cost ratio is the SQL rate over the operation's.
        // At 3000 SQL ops/s and 1000 ops/s the ratio is 3, past the aim of 2 in memory.
        const auto ratio = spread(*rounds, [](const Rates& r) { return r.baseline / r.operation; });
        // Inverted for the same reason: 1000 ops/s at the smallest size and 400 here is a growth
        // of 2.5, which is marked.
        const auto growth = paired(*rounds, *smallest, [](const Rates& at, const Rates& first) {
          return first.operation / at.operation;
        });
        // A median exactly on its aim is not marked, and a figure without a spread cannot cause a
        // mark.
        const bool over = (ratio && ratio->median > most_times_sql(store)) ||
                          (growth && growth->median > kMostGrowth);
        out << fmt::format(
            kOperationRow, store, with_thousands(static_cast<double>(size)), operation.title,
            text_or_dash(spread(*rounds, operation_rate), rate_text),
            text_or_dash(spread(*rounds, sql_rate), rate_text), text_or_dash(ratio, factor_text),
            text_or_dash(growth, factor_text), over ? "  over" : "");
      }
    }
  }
}

void write_threads_table(std::ostream& out, const RoundRates& rates) {
  bool any = false;
  // Runs outside the threads series carry a thread count of 0. With none above that, the function
  // returns before it writes even the heading.
  for (const auto& [key, unused] : rates) any = any || key.threads > 0;
  if (!any) return;
  out << "\nThreads series: operations from several threads at once on one node, all threads'\n"
         "operations per second together, beside their SQL from as many threads through one\n"
         "connection, one thread at a time; factor: the rate / the one-thread rate, round by "
         "round\n";
  out << fmt::format(
      "  aim with {} threads: a factor of at least {} in memory, {} on the file store (\"below\" "
      "marks a median short of it)\n",
      kAimedThreads, kLeastThreadsFactorInMemory, kLeastThreadsFactorOnFile);
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < static_cast<unsigned>(kAimedThreads)) {
    out << fmt::format(
        "  this machine has {} cores, fewer than {}: the aim is not for it, and no figure is "
        "marked\n",
        cores, kAimedThreads);
  }
  out << fmt::format(kThreadsRow, "store", "configs", "operation", "threads", "ops/s", "factor",
                     "SQL ops/s", "SQL factor", "");
  for (const auto& store : stores_in(rates)) {
    // Walks the map itself instead of sizes and operations, so within a store the rows follow the
    // order of RunKey.
    for (const auto& [key, rounds] : rates) {
      if (key.store != store || key.threads == 0 || rounds.empty()) continue;
      // Only the thread count differs, so the lookup finds the one-thread run of the same store,
      // size and operation. For the one-thread row that is the row itself, with a factor of 1.
      RunKey alone_key = key;
      alone_key.threads = 1;
      const Rounds* alone = rounds_of(rates, alone_key);
      std::optional<Spread> factor;
      std::optional<Spread> sql_factor;
      // Without a one-thread run both factors stay empty: they print as dashes and the row cannot
      // be marked.
      if (alone != nullptr) {
        factor = paired(rounds, *alone, [](const Rates& many, const Rates& one) {
          return many.operation / one.operation;
        });
        sql_factor = paired(rounds, *alone, [](const Rates& many, const Rates& one) {
          return many.baseline / one.baseline;
        });
      }
      // Only rows with 8 threads are judged, and only by the operation's factor; the SQL factor is
      // there for comparison. A median of 1.4 is marked in memory, where 1.5 is asked, but not on
      // the file store, where 1.0 is enough.
      const bool below = key.threads == kAimedThreads &&
                         cores >= static_cast<unsigned>(kAimedThreads) && factor &&
                         factor->median < least_threads_factor(store);
      out << fmt::format(kThreadsRow, key.store, with_thousands(static_cast<double>(key.size)),
                         title_of(key.operation), key.threads,
                         text_or_dash(spread(rounds, operation_rate), rate_text),
                         text_or_dash(factor, factor_text),
                         text_or_dash(spread(rounds, sql_rate), rate_text),
                         text_or_dash(sql_factor, factor_text), below ? "  below" : "");
    }
  }
}

void write_durability_table(std::ostream& out, const RoundRates& rates) {
  bool any = false;
  for (const auto& [key, unused] : rates) any = any || key.store == kFileNormal;
  if (!any) return;
  out << "\nDurability on the file store: synchronous FULL, the store's own (its writer was "
         "checked to report 2:\na commit waits for its log to reach the disk), beside NORMAL "
         "set on the writer and the replay by\nthe benchmark (a commit may be lost at a power "
         "failure, never the file's soundness); factor: NORMAL / FULL\n";
  out << fmt::format(kDurabilityRow, "configs", "operation", "FULL ops/s", "NORMAL ops/s", "factor",
                     "FULL SQL ops/s", "NORMAL SQL ops/s", "SQL factor");
  for (const auto size : sizes_in(rates)) {
    for (const auto& operation : measured_operations()) {
      const Rounds* full = rounds_of(rates, RunKey{kFile, size, operation.key});
      const Rounds* normal = rounds_of(rates, RunKey{kFileNormal, size, operation.key});
      // A row needs both settings, since its factors pair their rounds; an operation measured
      // under one alone is left out.
      if (full == nullptr || normal == nullptr) continue;
      // NORMAL goes first into the pairing, so a factor above 1 is what the weaker setting gains:
      // 900 ops/s beside 300 under FULL gives 3.
      out << fmt::format(
          kDurabilityRow, with_thousands(static_cast<double>(size)), operation.title,
          text_or_dash(spread(*full, operation_rate), rate_text),
          text_or_dash(spread(*normal, operation_rate), rate_text),
          text_or_dash(
              paired(*normal, *full,
                     [](const Rates& n, const Rates& f) { return n.operation / f.operation; }),
              factor_text),
          text_or_dash(spread(*full, sql_rate), rate_text),
          text_or_dash(spread(*normal, sql_rate), rate_text),
          text_or_dash(
              paired(*normal, *full,
                     [](const Rates& n, const Rates& f) { return n.baseline / f.baseline; }),
              factor_text));
    }
  }
}

}  // namespace bench
