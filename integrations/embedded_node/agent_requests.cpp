// Carrying out each request from the master with this node's own records, and the failed
// acknowledgement of each when the receiver must send it itself.
#include "integrations/embedded_node/agent_requests.hpp"

#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <array>
#include <utility>

namespace integrations::embedded_node {

namespace {

namespace host = connectors::host;
using connectors::SelfOperations;
using host::Response;
using Outcome = std::optional<Response>;
using host::RequestKind;

// --- Finding this node's own records

Value entry(const Value& payload, const std::string& key) { return host::entry_or(payload, key); }

// The agent's own connector that the master names by name and version.
host::Connector own_connector(const AgentContext& context, const Value& payload) {
  const Value name = entry(payload, "connector_name");
  const Value version = entry(payload, "connector_version");
  auto matching = context.platform.records->connectors_matching(name, version, context.self_id);
  if (matching.empty()) {
    throw MissingRecord(host::format_numbered(
        "Connector {0} version {1} is not installed on agent {2}", name, version, context.self_id));
  }
  return std::move(matching.front());
}

std::string no_configuration_text(const AgentContext& context, const Value& config_id) {
  return host::format_numbered("Configuration {0} does not exist on agent {1}", config_id,
                               context.self_id);
}

std::optional<host::Configuration> held_configuration(const AgentContext& context,
                                                      const Value& payload) {
  auto matching = context.platform.records->configurations_with_config_id_and_agent(
      entry(payload, "config_id"), context.self_id);
  if (matching.empty()) return std::nullopt;
  return std::move(matching.front());
}

host::Configuration own_configuration(const AgentContext& context, const Value& payload) {
  auto held = held_configuration(context, payload);
  if (!held) throw MissingRecord(no_configuration_text(context, entry(payload, "config_id")));
  return std::move(*held);
}

host::Connector connector_of(const AgentContext& context,
                             const host::Configuration& configuration) {
  auto matching =
      context.platform.records->connectors_with_id(host::value_or_none(configuration.connector));
  if (matching.empty()) {
    throw MissingRecord(host::format_numbered("Configuration {0} has no connector on agent {1}",
                                              configuration.config_id, context.self_id));
  }
  return std::move(matching.front());
}

// The master's payload names the connector by the master's own id; the agent's replaces it.
void point_at_own_records(const AgentContext& context, Value& payload,
                          const host::Connector& connector) {
  // Both entries are overwritten in place, or added when the payload lacks them, so this must come
  // before the payload is handed to a local operation.
  payload["connector"] = connector.id;
  payload["agent"] = context.self_id;
}

// The password values travel encrypted under the cluster's key; the local operations take them
// in clear and encrypt them again as they store them.
void decrypt_config(const AgentContext& context, Value& payload, const Value& schema) {
  auto config = payload.find("config");
  if (config == payload.end() || !config->is_object()) return;
  context.platform.utils->decrypt_password(*config, schema);
}

SelfOperations self(const AgentContext& context) { return SelfOperations(context.module); }

// --- Carrying the requests out

Outcome create_configuration(const AgentContext& context, Value& payload) {
  // The look-up comes first because the other steps need its result: the id to put in the payload
  // and the schema that guides the decryption. When it raises, the payload has not been changed.
  const host::Connector connector = own_connector(context, payload);
  point_at_own_records(context, payload, connector);
  decrypt_config(context, payload, connector.config_schema);
  return self(context).create_connector_config(payload);
}

Outcome update_configuration(const AgentContext& context, Value& payload) {
  host::Configuration configuration = own_configuration(context, payload);
  // Two look-ups, configuration and then its connector; either one missing ends the request before
  // anything is decrypted or stored.
  const host::Connector connector = connector_of(context, configuration);
  point_at_own_records(context, payload, connector);
  decrypt_config(context, payload, connector.config_schema);
  // The master sends the whole record, and treats every update as partial itself.
  return self(context).update_connector_config(configuration, payload, /*partial=*/true);
}

// A removal of what this node no longer holds has happened: it is acknowledged as finished, as
// the delete acknowledges its own, so that a removal whose report failed after the delete is
// completed by sending it again.
void removal_finished(const AgentContext& context, const Value& request,
                      const std::string& message) {
  Value payload = Value::object();
  payload["config_id"] = entry(request, "config_id");
  payload["name"] = entry(request, "name");
  payload["status"] = connectors::finished_status(context.platform, message);
  connectors::send_acknowledgement(context.platform, payload, RequestKind::configuration_removed,
                                   context.own_agent);
}

Outcome delete_configuration(const AgentContext& context, Value& payload) {
  std::optional<host::Configuration> configuration = held_configuration(context, payload);
  if (!configuration) {
    const std::string message = no_configuration_text(context, entry(payload, "config_id"));
    context.platform.logger->info(message);
    removal_finished(context, payload, message);
    return std::nullopt;
  }
  return self(context).delete_connector_config(*configuration);
}

Outcome install_connector(const AgentContext& context, Value& payload) {
  // The master's bookkeeping of its own record: the agent's record keeps its own id, count and
  // remote status.
  for (const char* key : {"id", "config_count", "remote_status"}) payload.erase(key);
  // No connector is looked up first, unlike in the update and the uninstall: a connector not yet
  // present on the agent is no error here.
  payload["agent"] = context.self_id;
  return self(context).connector_install(payload);
}

Outcome update_connector(const AgentContext& context, Value& payload) {
  // The connector must already be installed under the "connector_name" and "connector_version" of
  // the request; otherwise MissingRecord ends it here.
  host::Connector connector = own_connector(context, payload);
  return self(context).connector_detail_update(payload, connector, nullptr, /*partial=*/true);
}

Outcome uninstall_connector(const AgentContext& context, Value& payload) {
  std::optional<host::Connector> connector;
  try {
    connector = own_connector(context, payload);
  } catch (const MissingRecord& missing) {
    // What the master asked for has happened: acknowledged as finished, as the removal of a
    // configuration no longer held is.
    context.platform.logger->info(missing.what());
    context.module.brodacast_connector_operation_message(
        nullptr, "uninstall", "Success", entry(payload, "connector_name"),
        entry(payload, "connector_version"), context.self_id, missing.what());
    return std::nullopt;
  }
  return self(context).connector_detail_delete(*connector, entry(payload, "remove_rpm"));
}

// Passes the request's entries on without looking up a record, so MissingRecord is not raised by
// this function. Name and version are turned into text, while configuration, agent and request id
// go on as the values that came.
Outcome check_connector_health(const AgentContext& context, Value& payload) {
  return self(context).connector_health_check(
      entry(payload, "configuration"), host::text_of(entry(payload, "connector_name")),
      host::text_of(entry(payload, "connector_version")), nullptr, entry(payload, "agent"),
      entry(payload, "request_id"));
}

Outcome check_agent_health(const AgentContext& context, Value& payload) {
  auto result = self(context).agent_health_check(payload);
  // The result can hold something other than a Response. That gives no answer, which is no failure
  // in itself: the receiver still judges by whether the acknowledgement was broadcast.
  if (auto* answer = std::get_if<Response>(&result)) return std::move(*answer);
  return std::nullopt;
}

// --- Failed acknowledgements

void send_ack(const AgentContext& context, Value payload, RequestKind kind) {
  connectors::send_acknowledgement(context.platform, std::move(payload), kind, context.own_agent);
}

void configuration_failed(const AgentContext& context, const Value& request,
                          const std::string& message, RequestKind kind) {
  Value payload = request;
  payload["status"] = connectors::failed_status(context.platform, message);
  send_ack(context, std::move(payload), kind);
}

void create_failed(const AgentContext& context, const Value& request, const std::string& message) {
  configuration_failed(context, request, message, RequestKind::configure_connector);
}

void update_failed(const AgentContext& context, const Value& request, const std::string& message) {
  configuration_failed(context, request, message, RequestKind::configuration_update);
}

void removal_failed(const AgentContext& context, const Value& request, const std::string& message) {
  Value payload = Value::object();
  payload["config_id"] = entry(request, "config_id");
  payload["name"] = entry(request, "name");
  payload["agent"] = context.self_id;
  payload["config"] = nullptr;
  payload["status"] = connectors::failed_status(context.platform, message);
  send_ack(context, std::move(payload), RequestKind::configuration_removed);
}

// An install request names its connector by "name" and "version", where update and uninstall
// requests use "connector_name" and "connector_version". Reading the wrong pair would leave the
// message without the connector it is about.
void install_failed(const AgentContext& context, const Value& request, const std::string& message) {
  context.module.brodacast_connector_operation_message(
      nullptr, "install", "failed", entry(request, "name"), entry(request, "version"),
      context.self_id, message);
}

void detail_update_failed(const AgentContext& context, const Value& request,
                          const std::string& message) {
  Value payload = request;
  // The master finds its record by these three.
  payload["name"] = entry(request, "connector_name");
  payload["version"] = entry(request, "connector_version");
  payload["agent"] = context.self_id;
  payload["status"] = connectors::failed_status(
      context.platform,
      host::format_numbered("Error occurred while updating the connector ERROR :: {0}", message));
  send_ack(context, std::move(payload), RequestKind::update_connector);
}

// Reports through the module's operation message, as a failed install does, and not through
// send_instruction_ack. Name, version and this node's agent id identify the connector; no record
// is passed, since the failure may be that none was found.
void uninstall_failed(const AgentContext& context, const Value& request,
                      const std::string& message) {
  context.module.brodacast_connector_operation_message(
      nullptr, "uninstall", "failed", entry(request, "connector_name"),
      entry(request, "connector_version"), context.self_id, message);
}

Value disconnected(const AgentContext& context, const std::string& message) {
  return connectors::status_record(
      connectors::remote_status_value(context.platform, "disconnected"), message);
}

void connector_health_failed(const AgentContext& context, const Value& request,
                             const std::string& message) {
  Value payload = Value::object();
  payload["name"] = entry(request, "connector_name");
  payload["version"] = entry(request, "connector_version");
  payload["status"] = disconnected(context, message);
  payload["config_id"] = entry(request, "configuration");
  payload["_status"] = false;
  payload["request_id"] = entry(request, "request_id");
  send_ack(context, std::move(payload), RequestKind::health_check);
}

void agent_health_failed(const AgentContext& context, const Value& request,
                         const std::string& message) {
  Value payload = request;
  payload["status"] = disconnected(context, message);
  payload["_status"] = false;
  send_ack(context, std::move(payload), RequestKind::agent_health_check);
}

constexpr std::array kRequests{
    AgentRequest{RequestKind::configure_connector, create_configuration, create_failed},
    AgentRequest{RequestKind::configuration_update, update_configuration, update_failed},
    AgentRequest{RequestKind::configuration_removed, delete_configuration, removal_failed},
    AgentRequest{RequestKind::install_connector, install_connector, install_failed},
    AgentRequest{RequestKind::update_connector, update_connector, detail_update_failed},
    AgentRequest{RequestKind::uninstall_connector, uninstall_connector, uninstall_failed},
    AgentRequest{RequestKind::health_check, check_connector_health, connector_health_failed},
    AgentRequest{RequestKind::agent_health_check, check_agent_health, agent_health_failed},
};

}  // namespace

const AgentRequest* agent_request(RequestKind kind) {
  for (const AgentRequest& request : kRequests) {
    if (request.kind == kind) return &request;
  }
  return nullptr;
}

}  // namespace integrations::embedded_node
