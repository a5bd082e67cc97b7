// Steps that several acknowledgement handlers on the master share: reading the state an agent
// reports in an acknowledgement's StatusRecord, and naming the reporting agent.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host_access.hpp"

#include <optional>
#include <string>

namespace integrations::connectors::acknowledgement_steps {

using host::Value;

// The "status" entry of a StatusRecord, none when it has none. A StatusRecord that is not a
// mapping raises, as any read of an entry would.
inline Value reported_state(const Value& status) { return host::entry_or(status, "status"); }

// Whether the StatusRecord reports the REMOTE_STATUS state under `key` ("finished", "failed").
inline bool reports(const host::Host& host, const Value& status, const std::string& key) {
  return reported_state(status) == remote_status_value(host, key);
}

// Like `reports`, for a decision that must not fail on a StatusRecord of another shape: anything
// but a mapping reports no state.
inline bool reports_quietly(const host::Host& host, const Value& status, const std::string& key) {
  return status.is_object() && reports(host, status, key);
}

// The agent_id of the agent a record names: what a notification gives as "agent_id".
inline Value agent_id_of(const std::optional<host::Agent>& agent) {
  return agent ? Value(agent->agent_id) : Value(nullptr);
}

}  // namespace integrations::connectors::acknowledgement_steps
