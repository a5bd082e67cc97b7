// What the master's remote configuration create sends and what its acknowledgement reports,
// shared by the master's exercises and the round trip: the request, and the states the master's
// copy goes through.
#pragma once

#include "bench/bench_world.hpp"
#include "bench/exercise_values.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <fmt/format.h>

namespace bench {

inline constexpr const char* kRemoteHost = "remote.example.com";
inline constexpr const char* kRemoteName = "bench-remote";

// A remote create of a configuration of the target connector on the filled agent.
inline integrations::connectors::host::Value remote_create_request(const World& world) {
  auto request = integrations::connectors::host::Value::object();
  request["name"] = kRemoteName;
  request["connector_name"] = world.filled().target_connector_name;
  request["connector_version"] = kFilledVersion;
  request["agent"] = world.replay_target().agent_id;
  request["config"] = measured_config(kRemoteHost, kClearPassword);
  return request;
}

// The state a remote create leaves on the master's copy until the agent answers.
inline integrations::connectors::host::Value pending_status(const World& world) {
  return integrations::connectors::status_record(
      "in-progress",
      fmt::format("Configuration has been published to agent {}", world.replay_target().agent_id));
}

// The state the agent's create acknowledgement reports.
inline integrations::connectors::host::Value acknowledged_status(World& world) {
  return integrations::connectors::finished_status(
      world.host().host(), fmt::format("Connector {} version {} as been configured successfully",
                                       world.filled().target_connector_name, kFilledVersion));
}

}  // namespace bench
