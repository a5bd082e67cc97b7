// What must hold of a recorded master and agent once every message is delivered. Each check that
// fails gives one line saying what and where.
//
// cluster_problems: what holds whatever failed on the way: one copy per identity on each node; on
// the agent each connector's count equals its configurations, on the master the copies that
// `is_counted` says are counted; and none of `secrets` in clear on either bus, in the messages
// that passed or in either log.
//
// disagreements: no record or health request left in progress, and every record the master shows
// finished matching the agent's copy. This holds once the user has sent a failed request again:
// until then an acknowledgement the master could not apply leaves its record in progress, and an
// agent that made a change and then failed to report it leaves the master showing the state
// before it.
#pragma once

#include "tests/support/recorded_cluster.hpp"

#include <functional>
#include <string>
#include <vector>

using CountedCopy = std::function<bool(const integrations::connectors::host::Configuration&)>;

std::vector<std::string> cluster_problems(RecordedCluster& cluster, const CountedCopy& is_counted,
                                          const std::vector<std::string>& secrets);
std::vector<std::string> disagreements(RecordedCluster& cluster);
