// The round trip between a master and its agent, measured whole: the master's request, the
// agent's local operation and the acknowledgement applied on the master, beside the SQL that
// both stores run for it.
#pragma once

#include "bench/exercises.hpp"

#include <vector>

namespace bench {

// In report order; each runs in a round-trip world.
std::vector<MeasuredOperation> round_trip_operations();

}  // namespace bench
