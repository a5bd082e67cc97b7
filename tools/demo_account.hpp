// The readable account of a scenario run that "connector-ops demo" prints: for each call its
// note, what was called, what it answered and what happened on the bus, in the log and on the
// node, then what the store holds at the end.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "tools/scenario.hpp"

#include <ostream>

namespace integrations::tools {

void write_demo_account(std::ostream& out, const Scenario& scenario, const Value& transcript);

}  // namespace integrations::tools
