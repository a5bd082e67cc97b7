// The messages between the master and its agents, named once: each request kind with the host
// constant naming the request, the one naming its acknowledgement, the verb and the receiving
// method both travel with, and who carries the request out. The module sends by this table,
// a host's constants give these names (the embedded constants take their defaults from it), and a
// host's receivers are keyed by its kinds. It sits with the host interfaces because the hosts
// read it as much as the module does.
//
// A new request kind is one enumerator and one row here; the receivers that carry it out and
// apply its acknowledgement are then checked against this table by the tests.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace integrations::connectors::host {

// Receiving method of configuration and connector changes and of their acknowledgements.
inline constexpr std::string_view kInstructionMethod = "receiveRemoteConnectorInstructionRequest";
// Receiving method of health checks, action executions and the health acknowledgements.
inline constexpr std::string_view kExecutionMethod = "receiveRemoteConnectorExecutionRequest";
// Receiving method of an agent upgrade.
inline constexpr std::string_view kUpgradeMethod = "receiveRemoteInstanceUpgradeRequest";

// The HTTP verbs that messages carry; an acknowledgement carries the verb of the request it
// reports, and the master's bus handler passes it on to the handler as `method`.
namespace verb {
inline constexpr const char* kPost = "POST";
inline constexpr const char* kPut = "PUT";
inline constexpr const char* kDelete = "DELETE";
inline constexpr const char* kGet = "GET";
}  // namespace verb

// One enumerator per row of kNodeMessages, in its order.
enum class RequestKind : std::size_t {
  configure_connector,
  configuration_update,
  configuration_removed,
  install_connector,
  update_connector,
  uninstall_connector,
  health_check,
  agent_health_check,
  execute_action,
  agent_upgrade_request,
};

// Who carries a request out, and so where its acknowledgement goes.
enum class Carrier {
  // The agent's receiver runs a local operation of the module; the master's receiver hands the
  // acknowledgement to the module's handler.
  agent_operation,
  // The agent's receiver runs a health check of the module; the acknowledgement completes the
  // request record on the master.
  health_answer,
  // A receiver outside the module carries it out; no acknowledgement comes back through one.
  outside_module,
};

struct NodeMessage {
  RequestKind kind;
  std::string_view request;          // the host constant naming the request: by default its text
  std::string_view acknowledgement;  // the host constant naming its acknowledgement; "" for none
  std::optional<std::string_view> verb;  // none for an agent upgrade
  std::string_view method;
  Carrier carrier;
};

inline constexpr std::array kNodeMessages{
    NodeMessage{RequestKind::configure_connector, "configure_connector", "configure_connector_ack",
                verb::kPost, kInstructionMethod, Carrier::agent_operation},
    NodeMessage{RequestKind::configuration_update, "configuration_update",
                "configuration_update_ack", verb::kPut, kInstructionMethod,
                Carrier::agent_operation},
    NodeMessage{RequestKind::configuration_removed, "configuration_removed",
                "configuration_removed_ack", verb::kDelete, kInstructionMethod,
                Carrier::agent_operation},
    NodeMessage{RequestKind::install_connector, "install_connector", "install_connector_ack",
                verb::kPost, kInstructionMethod, Carrier::agent_operation},
    NodeMessage{RequestKind::update_connector, "update_connector", "update_connector_ack",
                verb::kPut, kInstructionMethod, Carrier::agent_operation},
    NodeMessage{RequestKind::uninstall_connector, "uninstall_connector", "uninstall_connector_ack",
                verb::kDelete, kInstructionMethod, Carrier::agent_operation},
    NodeMessage{RequestKind::health_check, "health_check", "health_check_ack", verb::kGet,
                kExecutionMethod, Carrier::health_answer},
    NodeMessage{RequestKind::agent_health_check, "agent_health_check", "agent_health_check_ack",
                verb::kGet, kExecutionMethod, Carrier::health_answer},
    NodeMessage{RequestKind::execute_action, "execute_action", "", verb::kGet, kExecutionMethod,
                Carrier::outside_module},
    NodeMessage{RequestKind::agent_upgrade_request, "agent_upgrade_request", "", std::nullopt,
                kUpgradeMethod, Carrier::outside_module},
};

constexpr bool rows_follow_their_kinds() {
  for (std::size_t row = 0; row < kNodeMessages.size(); ++row) {
    if (static_cast<std::size_t>(kNodeMessages[row].kind) != row) return false;
  }
  return true;
}
static_assert(rows_follow_their_kinds(), "each row of kNodeMessages sits at its kind's place");

// The row of `kind`; a kind without a row raises std::out_of_range.
constexpr const NodeMessage& node_message(RequestKind kind) {
  return kNodeMessages.at(static_cast<std::size_t>(kind));
}

// Whether a kind is acknowledged back to the master.
constexpr bool is_acknowledged(const NodeMessage& message) {
  return !message.acknowledgement.empty();
}

}  // namespace integrations::connectors::host
