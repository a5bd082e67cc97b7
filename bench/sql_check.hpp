// The check that keeps the baseline honest: one operation through the module, traced on every
// connection of its store, and one replay on its one connection must run the same statements in
// the same order with the same values. Values
// that differ by nature (a freshly generated identifier, a password sealed under a fresh nonce)
// are compared by their form. The check also asks SQLite how it finds the rows of each statement.
// A round trip is traced on both nodes, the agent's statements after the master's.
#pragma once

#include "bench/bench_world.hpp"
#include "bench/exercises.hpp"

#include <string>
#include <vector>

namespace bench {

struct SqlCheck {
  std::vector<std::string> store;     // the statements the store ran, values in place
  std::vector<std::string> baseline;  // the statements the replay ran, values in place
  bool same = false;
  // The steps of SQLite's query plans for the store's statements that read a whole table
  // instead of searching an index, each with its statement.
  std::vector<std::string> scans;
};

SqlCheck check_sql(World& world, const MeasuredOperation& operation);

}  // namespace bench
