// Running a checked scenario on the embedded host and writing its transcript.
//
// The host: the embedded host in memory, its threads deferred so that the background work a call
// starts runs to its end right after the call, in start order; scripted package commands,
// connector code, platform decisions, REST answers, connector folders, UUIDs and clock readings;
// all of it wrapped by the recording test host, whose call log gives each call's events. The
// install-or-remove routine is built on the recording facilities, so that the commands it runs and
// the acknowledgement it sends show under the thread that ran it.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "tools/scenario.hpp"

namespace integrations::tools {

// The transcript: {"calls": [...], "records": {...}, "folders": [...]}. Raises ScenarioError for
// a scenario the host cannot be set up from (a connector folder whose name the host refuses).
Value run_scenario(const Scenario& scenario);

}  // namespace integrations::tools
