// Steps that the configuration create, update and delete on this node share: sending their
// acknowledgements, answering a failure, building the copies that the connector's code receives
// and naming a configuration's agent.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host_access.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors::configuration_steps {

inline constexpr const char* kInstructionMethod = "receiveRemoteConnectorInstructionRequest";

// Sends `payload` under the acknowledgement whose constant is named `ack_name`. The master
// applies it to its own copy of the configuration.
inline void send_acknowledgement(const host::Host& host, const Value& payload,
                                 std::string_view ack_name, const std::string& verb,
                                 const std::optional<host::Agent>& target) {
  host.utils->broadcast_message(payload, constant_text(host, ack_name), kInstructionMethod, verb,
                                target);
}

// Marks `payload` as failed with `error_message`, sends it and answers the caller with HTTP 400.
// Nothing here is guarded: a failure while reporting a failure reaches the caller.
inline host::Response acknowledge_failure(const host::Host& host, Value& payload,
                                          const std::string& error_message,
                                          std::string_view ack_name, const std::string& verb,
                                          const std::optional<host::Agent>& target) {
  payload["status"] = status_record(remote_status_value(host, "failed"), error_message);
  send_acknowledgement(host, payload, ack_name, verb, target);
  return host::Response(message_body(error_message), host::status::HTTP_400_BAD_REQUEST);
}

// The failure acknowledgement of a create carries the request data itself. When the create
// failed before it encrypted the request's passwords, they are encrypted now (or, when that
// fails too, masked), so that no clear-text password crosses the bus.
inline void protect_request_passwords(const host::Host& host, Value& data, const Value& schema) {
  auto config = data.find("config");
  if (config == data.end() || !config->is_object()) return;
  try {
    host.utils->encrypt_password(schema, *config);
  } catch (const std::exception&) {
    Value masked = Value::object({{"config", *config}, {"config_schema", schema}});
    host.utils->omit_password(masked);
    *config = masked["config"];
  }
}

// The configuration as the connector's code sees it: `values` (already a copy) with the
// configuration's identity set over any configuration value under the same keys.
inline Value with_identity(Value values, const Value& config_id, const Value& name) {
  values["config_id"] = config_id;
  values["name"] = name;
  return values;
}

// A stored configuration decrypted for the connector's code. Works on a deep copy so that the
// record's own mapping, which acknowledgements carry, keeps its encrypted values.
inline Value decrypted_copy(const host::Host& host, const Value& stored, const Value& schema,
                            const Value& config_id, const Value& name) {
  Value copy = stored;
  host.utils->decrypt_password(copy, schema);
  return with_identity(std::move(copy), config_id, name);
}

// The agent_id of the configuration's agent, none when it has none. The record holds its agent
// by that key, so naming it needs no look-up that could fail while a failure is reported.
inline Value agent_id_of(const host::Configuration& configuration) {
  return configuration.agent ? Value(*configuration.agent) : Value(nullptr);
}

// The text of a failure that no handler names more precisely. Before the connector is known
// there is no name or version to give; the text then says "None" for both.
inline std::string configuration_failure_text(const host::Host& host,
                                              const std::optional<host::Connector>& connector) {
  const Value name = connector ? Value(connector->name) : Value(nullptr);
  const Value version = connector ? Value(connector->version) : Value(nullptr);
  return host::format_numbered(constant_text(host, "qv_integration_7"), name, version);
}

}  // namespace integrations::connectors::configuration_steps
