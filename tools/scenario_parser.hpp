// Reading a scenario file and checking every part of it before anything runs, so that bad input
// is refused with the place it stands at and no store is ever built from it.
#pragma once

#include "tools/scenario.hpp"
#include "tools/scenario_input.hpp"

#include <string>

namespace integrations::tools {

// The JSON value of a file. A file that cannot be read or is not JSON raises ScenarioError
// ("cannot be read: ...", "not JSON: ..."), and so does one nested too deep or holding a number
// too large ("not usable JSON: line L, column C: ...").
Value read_json_file(const std::string& path);

// The checked scenario; raises ScenarioError naming the place of the first bad input.
Scenario parse_scenario(const Value& document);

}  // namespace integrations::tools
