// The memory the process gains per operation once it has warmed up: what a long-running node
// would grow by. Measured on the resident set, after a first thousand operations and again after a
// stretch more, the store restored after each batch as in the benchmark itself.
#pragma once

#include "bench/bench_world.hpp"
#include "bench/exercises.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct MemoryGrowth {
  std::string title;       // the operation, with the store it ran on
  std::size_t operations;  // measured after the warm-up
  double bytes_per_operation;
};

// Runs `operation` through the module on `world`: 1,000 operations to warm up, then `measured`
// more, and gives the resident memory gained over those divided by their number.
MemoryGrowth measure_memory_growth(const MeasuredOperation& operation, World& world,
                                   std::size_t measured);

void write_memory_growth(std::ostream& out, const std::vector<MemoryGrowth>& growth);

}  // namespace bench
