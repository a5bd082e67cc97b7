// The first place where two JSON values differ, for the scenario tests: key order counts, since
// the order of a payload's keys is part of what the module promises.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <string>

namespace integrations::scenario_tests {

using connectors::host::Value;

// Nullopt when `actual` equals `expected`, key order included; otherwise one line naming the
// first differing place ("calls[0].events[2].payload.status: expected ..., got ...").
std::optional<std::string> first_difference(const Value& expected, const Value& actual);

}  // namespace integrations::scenario_tests
