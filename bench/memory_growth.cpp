// Measuring the resident memory an operation leaves behind once the process has warmed up.
#include "bench/memory_growth.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace bench {

namespace {

// Runs an operation in batches on the store side and reports how far the resident set moved per
// operation. measure_memory_growth first spends kWarmUp operations so that one-time allocations
// stay out of the figure, then measures on the same exercise between two readings.
// write_memory_growth prints the results.
constexpr std::size_t kWarmUp = 1'000;
constexpr std::size_t kBatch = 64;

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total_pages = 0;
  std::size_t resident_pages = 0;
  statm >> total_pages >> resident_pages;
  // statm counts in pages, so the second figure is scaled by the page size; a failed read leaves
  // it at 0.
  return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The last batch takes what is left: 1,000 operations are 15 batches of 64 and one of 40.
void run_operations(Exercise& exercise, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t batch = std::min(kBatch, count - done);
    exercise.prepare(batch);
    for (std::size_t index = 0; index < batch; ++index) exercise.run(index);
    exercise.restore();
    done += batch;
  }
}

}  // namespace

MemoryGrowth measure_memory_growth(const MeasuredOperation& operation, World& world,
                                   std::size_t measured) {
  auto exercise = operation.exercise(Side::store, world);
  run_operations(*exercise, kWarmUp);
  // Held as doubles because the resident set can shrink between the readings, where an unsigned
  // difference would wrap.
  const auto before = static_cast<double>(resident_bytes());
  run_operations(*exercise, measured);
  const auto after = static_cast<double>(resident_bytes());
  return {fmt::format("{} ({} store, {} configurations)", operation.title,
                      store_kind_name(world.kind()), world.configurations()),
          measured, (after - before) / static_cast<double>(measured)};
}

void write_memory_growth(std::ostream& out, const std::vector<MemoryGrowth>& growth) {
  out << fmt::format(
      "\nMemory the process gains per operation after the first {} (resident set):\n", kWarmUp);
  for (const auto& entry : growth) {
    out << fmt::format("  {:<72} {:>8.0f} bytes over {} more\n", entry.title,
                       entry.bytes_per_operation, entry.operations);
  }
}

}  // namespace bench
