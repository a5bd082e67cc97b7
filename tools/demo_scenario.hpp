// The scenario that "connector-ops demo" runs (tools/demo.scenario.json): the main road of the
// module on one node, from a first configuration to the deletion of the connector, with a
// failure or two on the way.
#pragma once

#include <string_view>

namespace integrations::tools {

std::string_view demo_scenario_text();

}  // namespace integrations::tools
