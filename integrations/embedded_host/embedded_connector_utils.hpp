// EmbeddedConnectorUtils: the embedded host's connector utilities, for a single node.
//
// - Bus: broadcast_message publishes BusMessage{"broadcast", {payload (a copy, or the payload
//   itself when it is moved in, its bytes as base64 text), name, method, verb or none, target (the
//   agent's agent_id or none)}} on the in-process bus.
// - Passwords: omit_password, validate_config, update_pwd_field, encrypt_password and
//   decrypt_password are the schema functions of config_schema.hpp. The cipher is built from the
//   settings (PASSWORD_KEY or PASSWORD_KEY_FILE) the first time one of them needs it and then
//   kept for the life of this object, so a key changed later in the settings is not picked up;
//   when it cannot be built the call raises host::ConnectorError and the next call tries again.
// - Connector code: get_connector_instance asks the ConnectorRegistry.
// - Platform decisions (is_active_primary, get_response_primary, check_broadcast_to_cluster):
//   the single-node answers of PlatformDecisions, or the answers set through the setters below.
//   on_active_status_update and on_connector_delete do nothing: there is no other node to tell.
// - get_configuration: the configurations of args.conn_id from the record store. Each comes as
//   its config mapping (a copy, decrypted under args.config_schema when args.decrypt) with
//   "config_id" and "name" set. With args.config_id, the one configuration with that config_id,
//   or for "get_default_config" the connector's default one; none found raises
//   host::ConnectorError. Without it, a mapping config_id -> configuration when
//   args.convert_to_dict is true, else a list in the store's order.
// - Folders: a connector lives in <CONNECTORS_ROOT>/<name>_<version> (the setting read at each
//   call; a connector without a version in "<name>_"). A name that is empty, or a name or version
//   that holds a "/" or a NUL, contains "..", is "." or is absolute raises host::ConnectorError
//   ("connector name or version would lead outside the connectors root"), as does any result that
//   does not lie directly inside the root: no folder outside it can be named.
// - insert_connector(info, config, raise_exception): records a connector that an agent reports
//   installed. The connector record with info's name and version (both required text, the name
//   non-empty) and agent (none, or the agent_id of a stored agent) is created, or updated when one
//   with the same name, version and agent exists: "label", "config_schema" and "remote_status"
//   when info holds them, "metadata" merged over the record's own (so that what the installer
//   recorded, such as "rpm_installed", survives), status "Completed". Each item of `config` (a
//   list of configurations as the agent renders them, judged by the configuration serializer's
//   rules, with "config_id" required and the agent's "connector" and "agent" ignored) becomes
//   this node's copy, found by config_id and agent
//   or created, belonging to that record, its password values stored as sent. The record's
//   config_count then counts the configurations it holds. Every refusal (host::ConnectorError)
//   comes before the first write.
// Thread-safe.
#pragma once

#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/connectors/host/record_store.hpp"
#include "integrations/embedded_host/connector_registry.hpp"
#include "integrations/embedded_host/file_settings.hpp"
#include "integrations/embedded_host/in_process_bus.hpp"
#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_host/platform_decisions.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <atomic>
#include <mutex>
#include <optional>

namespace integrations::embedded_host {

class EmbeddedConnectorUtils final : public connectors::host::ConnectorUtils {
 public:
  // Every facility must outlive this object.
  EmbeddedConnectorUtils(SqliteRecordStore& records, FileSettings& settings, InProcessBus& bus,
                         ConnectorRegistry& registry);

  // The answers of the platform decisions from now on (see PlatformDecisions).
  void set_active_primary(Value answer);
  void set_primary_answer(Value answer);
  void set_cluster_decision(Value answer);

  void broadcast_message(const Value& payload, const std::string& name, const std::string& method,
                         const std::optional<std::string>& verb,
                         const std::optional<connectors::host::Agent>& target) override;
  void broadcast_message_moved(Value&& payload, const std::string& name, const std::string& method,
                               const std::optional<std::string>& verb,
                               const std::optional<connectors::host::Agent>& target) override;
  void omit_password(Value& mapping) override;
  Value is_active_primary() override;
  Value get_response_primary(const Value& primary_node_id, const Value& request_uri,
                             const std::optional<std::string>& verb,
                             const std::optional<std::string>& body) override;
  void validate_config(const Value& config, const Value& schema) override;
  std::shared_ptr<connectors::host::ConnectorCode> get_connector_instance(
      const std::string& name, const std::string& version,
      const connectors::host::Connector& connector) override;
  void update_pwd_field(Value& new_config, const Value& stored_config,
                        const Value& schema) override;
  void decrypt_password(Value& config, const Value& schema) override;
  void encrypt_password(const Value& schema, Value& config) override;
  Value get_configuration(const connectors::host::GetConfigurationArgs& args) override;
  void on_active_status_update(const std::string& name, const std::string& version,
                               const Value& old_active, const Value& new_active,
                               const Value& configurations) override;
  Value check_broadcast_to_cluster() override;
  void on_connector_delete(const std::string& name, const std::string& version,
                           const Value& configurations) override;
  std::string get_connector_path(const std::string& name, const std::string& version) override;
  std::optional<connectors::host::Connector> insert_connector(const Value& info,
                                                              const Value& config,
                                                              bool raise_exception) override;

 private:
  const PasswordCipher& cipher();

  SqliteRecordStore& records_;
  FileSettings& settings_;
  InProcessBus& bus_;
  ConnectorRegistry& registry_;
  PlatformDecisions decisions_;
  std::mutex cipher_mutex_;
  std::optional<PasswordCipher> cipher_;
  // The built cipher, for the calls after the first: every encryption and decryption asks for it,
  // and they must not queue on the mutex that guards its building.
  std::atomic<const PasswordCipher*> built_cipher_ = nullptr;
};

}  // namespace integrations::embedded_host
