// Steps shared by the remote operations: creating the request record of a request sent to an
// agent and turning that record into the message's payload; naming the connector a request is
// about; auditing a configuration request (the request itself goes out through send_request of
// node_messages.hpp); finding the agent a request goes to and following a record's references to
// its connector and agent; keeping clear passwords out of the audit trail; and ending a pending
// state that no acknowledgement will end.
#pragma once

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/serializers.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors {

// The pending state of an execute-action request. It is written as it stands, not through
// REMOTE_STATUS, because the agents' answers are matched against this very text.
inline constexpr const char* kRequestInProgress = "in-progress";

// Creates one ExecuteAction request from `data` alone: validated (a refusal raises
// ValidationError before anything is saved), then saved. The serializer is handed back so that
// each reading of its data is a fresh mapping of the saved record; `saved`, when given, receives
// the saved record.
inline std::unique_ptr<host::ExecuteActionSerializer> save_execute_action_request(
    const host::Host& platform, host::Value data, host::ExecuteAction* saved = nullptr) {
  auto serializer = platform.serializers->execute_action(std::move(data));
  serializer->is_valid(/*raise_exception=*/true);
  host::ExecuteAction record = serializer->save();
  if (saved) *saved = std::move(record);
  return serializer;
}

// The agent answers by the request record's id, so the payload carries it as "request_id".
inline void add_request_id(host::Value& payload) { payload["request_id"] = payload.at("id"); }

// The agent knows its connectors by name and version, not by the master's ids, so every request
// about one names it so.
inline void add_connector_identity(host::Value& payload, const host::Connector& connector) {
  host::make_room(payload, 2);
  payload["connector_name"] = connector.name;
  payload["connector_version"] = connector.version;
}

// The payload of a request about one connector: the saved record's data with the connector's
// name, version and the record's id added.
inline host::Value connector_request_payload(host::ExecuteActionSerializer& serializer,
                                             const host::Connector& connector) {
  host::Value payload = serializer.data();
  host::make_room(payload, 3);
  add_connector_identity(payload, connector);
  add_request_id(payload);
  return payload;
}

// The connector a configuration belongs to, read through the data layer: a configuration
// without one, or one whose connector is gone, raises Connector::DoesNotExist.
inline host::Connector connector_of_configuration(const host::Host& platform,
                                                  const host::Configuration& configuration) {
  return platform.records->get_connector_by_id(host::value_or_none(configuration.connector));
}

// The agent a request is addressed to by its agent_id. A request no stored agent can receive
// would stay in progress for ever, so it raises Agent::DoesNotExist before anything is recorded.
inline host::Agent addressed_agent(const host::Host& platform, const host::Value& agent_id) {
  auto agent = platform.records->first_agent(agent_id);
  if (!agent) {
    throw host::Agent::DoesNotExist("no agent has the agent_id " + host::text_of(agent_id));
  }
  return *agent;
}

// The name of an agent that was read. A record with no agent has no name to give, so the read
// fails there as any read of a missing record would.
inline const std::string& agent_name_of(const std::optional<host::Agent>& agent) {
  if (!agent) throw host::Agent::DoesNotExist("the record names no agent");
  return agent->name;
}

// The successful audit event of a configuration request sent to an agent: `text` formatted with
// the connector's name and version and the agent's name, under the configuration audit operation
// `operation_key`. The message is built first, so a request to no agent fails before the
// operation is read.
inline void audit_configuration_request(const host::Host& platform, const host::Value& audited,
                                        const char* text, const std::string& operation_key,
                                        const host::Connector& connector,
                                        const std::optional<host::Agent>& agent,
                                        const host::HttpRequest* request) {
  const std::string audit_message =
      host::format_numbered(text, connector.name, connector.version, agent_name_of(agent));
  publish_audit_event(platform, audited, "Success",
                      audit_operation(platform, "CONFIGURATION_AUDIT_OPERATIONS", operation_key),
                      audit_message, request);
}

// A copy of request data whose "config" has its password values masked with the connector's
// schema: what an audit event may show of a request whose passwords were never encrypted.
inline host::Value with_masked_passwords(const host::Host& platform, const host::Value& data,
                                         const host::Value& schema) {
  host::Value copy = data;
  auto config = copy.find("config");
  if (config == copy.end() || !config->is_object()) return copy;
  host::Value masked = host::Value::object();
  masked["config"] = std::move(*config);
  masked["config_schema"] = schema;
  platform.utils->omit_password(masked);
  *config = std::move(masked["config"]);
  return copy;
}

// The agent that a master's record runs on, read through the data layer: a record without one,
// or one whose agent is gone, raises Agent::DoesNotExist.
inline host::Agent agent_of_record(const host::Host& platform,
                                   const std::optional<std::string>& agent_id) {
  auto agent = platform.records->resolve_agent(agent_id);
  if (!agent) throw host::Agent::DoesNotExist("the record names no agent");
  return *agent;
}

// Carries out `send`, the steps that take a request to its agent once the request's pending state
// is stored. Should they fail, no acknowledgement would ever end that state, and a record left in
// progress refuses the user's retry; so `store_failure` is handed the error's text to store the
// failed state, on an attempt of its own, and then the failure goes on to the caller as before.
// (A configuration left in progress needs none: sending it again is always accepted.)
// A failed state that cannot be stored either is logged.
template <typename Send, typename StoreFailure>
void send_or_store_failure(const host::Host& platform, Send&& send, StoreFailure&& store_failure) {
  try {
    std::forward<Send>(send)();
  } catch (const std::exception& error) {
    try {
      std::forward<StoreFailure>(store_failure)(std::string(error.what()));
    } catch (const std::exception& also) {
      platform.logger->error(host::format_numbered(
          "The request that could not be sent stays in progress: {0}", also.what()));
    }
    throw;
  }
}

// The failed state of a connector whose request will get no acknowledgement that could end its
// pending state (it could not be sent, or its acknowledgement could not be applied): `state`
// names the REMOTE_STATUS entry.
inline void store_connector_failure(const host::Host& platform, std::int64_t id, const char* state,
                                    const std::string& text) {
  platform.records->update_connector_remote_status(
      id, status_record(remote_status_value(platform, state), text));
}

// A health request that will get no answer (it could not be sent, or its answer could not be
// recorded) is answered as the agent answers one it cannot carry out: disconnected, and failed.
inline void store_health_request_failure(const host::Host& platform, const host::Value& id,
                                         const std::string& text) {
  host::Value result = host::Value::object();
  result["status"] = status_record(remote_status_value(platform, "disconnected"), text);
  result["_status"] = false;
  // A request record that is gone has nothing left waiting to end.
  static_cast<void>(platform.records->record_execute_action_answer(
      id, result, status_only(remote_status_value(platform, "failed")),
      platform.runtime->now_seconds()));
}

}  // namespace integrations::connectors
