// What must hold of a recorded master and agent once every message is delivered, whatever
// failed on the way: one copy per identity on each node; on the agent each connector's count
// equals its configurations, on the master the copies that `is_counted` says are counted; no
// record or health request left in progress; every record the master shows finished matching the
// agent's copy; and none of `secrets` in clear on either bus, in the messages that passed or in
// either log. Each check that fails gives one line saying what and where.
#pragma once

#include "tests/support/recorded_cluster.hpp"

#include <functional>
#include <string>
#include <vector>

using CountedCopy = std::function<bool(const integrations::connectors::host::Configuration&)>;

std::vector<std::string> cluster_problems(RecordedCluster& cluster, const CountedCopy& is_counted,
                                          const std::vector<std::string>& secrets);
