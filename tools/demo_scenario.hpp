// The scenario that "connector-ops demo" runs (tools/demo.scenario.json): the main road of the
// module across a master and one agent, from a remote install to the uninstall, with a failed
// create retried on the way.
#pragma once

#include <string_view>

namespace integrations::tools {

std::string_view demo_scenario_text();

}  // namespace integrations::tools
