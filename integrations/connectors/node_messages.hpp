// The vocabulary of the messages between the master and its agents: the receiving method names,
// the names of the acknowledgements, the StatusRecord that every acknowledgement carries, and the
// one send that every request and acknowledgement goes through. Senders on both sides and the
// acknowledgement handlers read the names from here, so the two ends of a message never drift
// apart.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors {

// Receiving method of configuration and connector changes and of their acknowledgements.
inline constexpr const char* kInstructionMethod = "receiveRemoteConnectorInstructionRequest";
// Receiving method of health checks, action executions and the health acknowledgements.
inline constexpr const char* kExecutionMethod = "receiveRemoteConnectorExecutionRequest";
// Receiving method of an agent upgrade.
inline constexpr const char* kUpgradeMethod = "receiveRemoteInstanceUpgradeRequest";

// The HTTP verbs that messages carry; an acknowledgement carries the verb of the operation it
// reports, and the master's bus handler passes it on to the handler as `method`.
namespace verb {
inline constexpr const char* kPost = "POST";
inline constexpr const char* kPut = "PUT";
inline constexpr const char* kDelete = "DELETE";
inline constexpr const char* kGet = "GET";
}  // namespace verb

// The names of the host constants under which acknowledgements travel; the constant's value is
// the name the message carries.
namespace ack {
inline constexpr const char* kConfigureConnector = "configure_connector_ack";
inline constexpr const char* kConfigurationUpdate = "configuration_update_ack";
inline constexpr const char* kConfigurationRemoved = "configuration_removed_ack";
inline constexpr const char* kInstallConnector = "install_connector_ack";
inline constexpr const char* kUninstallConnector = "uninstall_connector_ack";
inline constexpr const char* kUpdateConnector = "update_connector_ack";
inline constexpr const char* kHealthCheck = "health_check_ack";
inline constexpr const char* kAgentHealthCheck = "agent_health_check_ack";
}  // namespace ack

// The state with which a connector delete on a node reports its failure: a literal text, not a
// REMOTE_STATUS value, so the master applies it by this name.
inline constexpr const char* kDeleteFailureState = "failure";

// {"status": state, "message": message}, in that order.
inline host::Value status_record(host::Value state, host::Value message) {
  host::Value record = host::Value::object();
  record["status"] = std::move(state);
  record["message"] = std::move(message);
  return record;
}

// {"status": state} alone: the pending states that are written without a message.
inline host::Value status_only(host::Value state) {
  host::Value record = host::Value::object();
  record["status"] = std::move(state);
  return record;
}

// The StatusRecord of an operation that finished, or failed, on this node: the REMOTE_STATUS
// state "finished" or "failed", read when called, with `message`. A REMOTE_STATUS without that
// state raises MissingNameError.
host::Value finished_status(const host::Host& host, host::Value message);
host::Value failed_status(const host::Host& host, host::Value message);

// One BroadcastMessage: `payload` under the action or acknowledgement whose host constant is
// named `name_constant` ("configure_connector_ack", "health_check", ...), to `method`, with
// `verb` (or none) and the target agent (or none). The payload is copied when sent, so a later
// change of the caller's mapping does not reach the message.
inline void send_message(const host::Host& host, const host::Value& payload,
                         std::string_view name_constant, const std::string& method,
                         const std::optional<std::string>& verb,
                         const std::optional<host::Agent>& target) {
  host.utils->broadcast_message(payload, host.constants->get(name_constant).get<std::string>(),
                                method, verb, target);
}

// An acknowledgement of a configuration or connector change, sent to the instruction method.
inline void send_acknowledgement(const host::Host& host, const host::Value& payload,
                                 std::string_view ack_constant, const std::string& verb,
                                 const std::optional<host::Agent>& target) {
  send_message(host, payload, ack_constant, kInstructionMethod, verb, target);
}

}  // namespace integrations::connectors
