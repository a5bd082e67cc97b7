// The measured operations as exercises: each runs one operation at a time, either through the
// module on the embedded host or as its SQL replay, and keeps the store at its size around the
// measured work. The benchmark loop and the SQL check drive the same exercises.
#pragma once

#include "bench/bench_world.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class Exercise {
 public:
  virtual ~Exercise() = default;
  // Not measured: readies the next `count` operations (request copies, records to delete).
  virtual void prepare(std::size_t count) = 0;
  // Measured: runs operation `index` of the prepared ones; raises when it does not succeed. The
  // store side of an operation with a threads series may run distinct indexes at once.
  virtual void run(std::size_t index) = 0;
  // Not measured: undoes what the runs added or removed.
  virtual void restore() = 0;
};

enum class Side { store, sql };

// The factory that a MeasuredOperation names for each side: a new `Kind` on `world`.
template <typename Kind>
std::unique_ptr<Exercise> make_exercise(World& world) {
  return std::make_unique<Kind>(world);
}

struct MeasuredOperation {
  std::string key;    // in benchmark names
  std::string title;  // in the report
  std::unique_ptr<Exercise> (*store)(World& world);
  std::unique_ptr<Exercise> (*sql)(World& world);
  WorldRole role;  // the node it runs on

  std::unique_ptr<Exercise> exercise(Side side, World& world) const {
    return side == Side::store ? store(world) : sql(world);
  }
};

// The operations the benchmark measures, in report order: the agent's local ones, the master's,
// then the round trips between the two.
const std::vector<MeasuredOperation>& measured_operations();

}  // namespace bench
