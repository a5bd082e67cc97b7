// The summary's tables of figures: every operation beside its SQL, the threads series, and what
// the file store's durability costs. Each
// figure is the median of the rounds with their lowest and highest; a figure beyond what the module
// aims at is marked.
#pragma once

#include "bench/bench_report.hpp"

#include <map>
#include <ostream>
#include <vector>

namespace bench {

using RoundRates = std::map<RunKey, std::vector<SummaryReporter::Rates>>;

// The aims the tables hold the figures to, in their words.
void write_aims(std::ostream& out);

// Every operation at every size, one thread alone: ops/s, SQL ops/s, ratio and growth.
void write_operations_table(std::ostream& out, const RoundRates& rates);

// The threads series: each count of threads beside the one-thread rate, the SQL's beside its own.
void write_threads_table(std::ostream& out, const RoundRates& rates);

// The file store's operations with synchronous FULL (the store's own) beside NORMAL.
void write_durability_table(std::ostream& out, const RoundRates& rates);

}  // namespace bench
