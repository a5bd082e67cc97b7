// The host's connector utilities. Each failure a utility raises reaches the calling operation.
// Thread-safe unless a method says otherwise.
#pragma once

#include "integrations/connectors/host/connector_code.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <memory>
#include <optional>
#include <string>

namespace integrations::connectors::host {

// The named arguments of get_configuration; nullopt members are not passed.
struct GetConfigurationArgs {
  Value conn_id = nullptr;
  std::optional<Value> config_id;  // "get_default_config" asks for the default configuration
  bool decrypt = true;
  Value config_schema = nullptr;
  std::optional<bool> convert_to_dict;
};

class ConnectorUtils {
 public:
  virtual ~ConnectorUtils() = default;

  // Sends one message over the bus: payload, action or acknowledgement name, receiving method
  // name, HTTP verb (or none), target agent (or none). The payload is copied when sent. Bytes in
  // the payload (binary values, an upgrade file's content) travel in the host's own form; the
  // embedded host carries them as base64 text.
  virtual void broadcast_message(const Value& payload, const std::string& name,
                                 const std::string& method, const std::optional<std::string>& verb,
                                 const std::optional<Agent>& target) = 0;
  // The same message for a payload its caller no longer needs: a host that keeps the message may
  // take the payload over instead of copying it. By default it is sent as above.
  virtual void broadcast_message_moved(Value&& payload, const std::string& name,
                                       const std::string& method,
                                       const std::optional<std::string>& verb,
                                       const std::optional<Agent>& target) {
    broadcast_message(payload, name, method, verb, target);
  }
  // Masks, in place, the password values of a mapping that holds a "config_schema" beside the
  // configurations it describes.
  virtual void omit_password(Value& mapping) = 0;
  // A sequence: whether this node is the active primary, then the primary's node id.
  virtual Value is_active_primary() = 0;
  // Repeats a request on the active primary and returns its answer body. `body` is the JSON text
  // for "POST" and "PUT"; "DELETE" and the health check pass none.
  virtual Value get_response_primary(const Value& primary_node_id, const Value& request_uri,
                                     const std::optional<std::string>& verb,
                                     const std::optional<std::string>& body) = 0;
  // Raises ConnectorError when `config` does not fit `schema`; the text names the field, never
  // its value.
  virtual void validate_config(const Value& config, const Value& schema) = 0;
  // The connector-code object of a connector.
  virtual std::shared_ptr<ConnectorCode> get_connector_instance(const std::string& name,
                                                                const std::string& version,
                                                                const Connector& connector) = 0;
  // Fills, in place, the password fields of `new_config` that are absent or masked from
  // `stored_config`.
  virtual void update_pwd_field(Value& new_config, const Value& stored_config,
                                const Value& schema) = 0;
  // Decrypts the password fields of `config` in place; a value that does not decrypt raises
  // ConnectorError.
  virtual void decrypt_password(Value& config, const Value& schema) = 0;
  // Encrypts the password fields of `config` in place (schema first). A `config` of none, which a
  // request without a configuration hands over, is left as it is.
  virtual void encrypt_password(const Value& schema, Value& config) = 0;
  // The configurations of a connector, decrypted when asked: with convert_to_dict a mapping from
  // config_id to configuration values, with config_id the one configuration asked for.
  virtual Value get_configuration(const GetConfigurationArgs& args) = 0;
  // Hook after a change of a connector's active flag.
  virtual void on_active_status_update(const std::string& name, const std::string& version,
                                       const Value& old_active, const Value& new_active,
                                       const Value& configurations) = 0;
  // A sequence: is_rpm_command, propagated, cluster_command.
  virtual Value check_broadcast_to_cluster() = 0;
  // Hook when a connector is deleted.
  virtual void on_connector_delete(const std::string& name, const std::string& version,
                                   const Value& configurations) = 0;
  // The installed connector's folder (holding its "info.json"). A name or version that would lead
  // outside the connectors root raises ConnectorError.
  virtual std::string get_connector_path(const std::string& name, const std::string& version) = 0;
  // Records on this node (the master) a connector that an agent reports installed: `info` is its
  // package's "info.json" with "remote_status" (the reported StatusRecord) and "agent" (the
  // agent's agent_id) set; `config` the list of its configurations as the agent renders them,
  // password values encrypted. Creates the connector record, or updates the one with the same
  // name, version and agent, and stores each configuration as this node's copy (by config_id and
  // agent). Returns the stored record. When `info` or `config` cannot describe a record, raises
  // with a text that says what is missing and stores nothing, or, with `raise_exception` false,
  // returns nullopt instead.
  virtual std::optional<Connector> insert_connector(const Value& info, const Value& config,
                                                    bool raise_exception) = 0;
};

}  // namespace integrations::connectors::host
