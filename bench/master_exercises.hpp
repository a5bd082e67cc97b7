// The master's measured operations: the remote operations that send a request to the filled
// agent, and the handlers of that agent's acknowledgements, each beside the SQL the store runs
// for it.
#pragma once

#include "bench/exercises.hpp"

#include <vector>

namespace bench {

// In report order; each runs in a master world.
std::vector<MeasuredOperation> master_operations();

}  // namespace bench
