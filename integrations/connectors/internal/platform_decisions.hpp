// The platform's decisions as the module reads them: whether this node is the active primary of
// its cluster, and how a connector deletion goes out to the cluster. Each is checked for its
// shape once, here, so that a malformed answer is a failure and never a decision.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/value.hpp"

namespace integrations::connectors {

// is_active_primary(): [is_primary, primary_node_id]. Raises std::invalid_argument for anything
// but a sequence of two items.
host::Value active_primary_decision(const host::Host& platform);

// check_broadcast_to_cluster(): [is_rpm_command, propagated, cluster_command]. Raises
// std::invalid_argument for anything but a sequence of three items.
host::Value cluster_decision(const host::Host& platform);

}  // namespace integrations::connectors
