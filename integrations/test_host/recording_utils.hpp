// The recording wrapper of the connector utilities ("utils.<method>"), and of the connector-code
// objects that get_connector_instance hands out ("connector_code.<hook>"), so that what the
// module passes to a connector's own code is recorded too.
#pragma once

#include "integrations/connectors/host/connector_code.hpp"
#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/test_host/recorder.hpp"

#include <memory>

namespace integrations::test_host {

// Two wrappers that work as a pair: one records calls to the connector utilities, the other
// records the hooks of connector code obtained through them. They differ in ownership: the
// utilities are borrowed through a plain pointer, while connector code is held by shared pointer,
// so a wrapped connector stays valid for as long as someone keeps it. Both write to the same log,
// which must outlive the utilities wrapper and also any connector object it has handed out.
class RecordingConnectorCode final
    : public connectors::host::ConnectorCode,
      private Recorder<std::shared_ptr<connectors::host::ConnectorCode>> {
 public:
  // `inner` must not be null, since the hooks call through it; `get_connector_instance` checks
  // this before building a wrapper.
  RecordingConnectorCode(std::shared_ptr<connectors::host::ConnectorCode> inner, CallLog& log)
      : Recorder(std::move(inner), log, "connector_code") {}

  void on_add_config(const Value& config, const Value& active) override;
  void on_update_config(const Value& old_config, const Value& new_config,
                        const Value& active) override;
  void on_delete_config(const Value& config) override;
  // The one hook with a result; the others return nothing, so for them the arguments are what the
  // log can tell.
  Value verify_health(const Value& config, const Value& active) override;
};

// Implements the same interface as the object it wraps, so it can be passed wherever the utilities
// are expected.
class RecordingUtils final : public connectors::host::ConnectorUtils,
                             private Recorder<connectors::host::ConnectorUtils*> {
 public:
  // Keeps the address of `inner` without owning it, so the utilities must live longer than this
  // wrapper.
  RecordingUtils(connectors::host::ConnectorUtils& inner, CallLog& log)
      : Recorder(&inner, log, "utils") {}

  void broadcast_message(const Value& payload, const std::string& name, const std::string& method,
                         const std::optional<std::string>& verb,
                         const std::optional<connectors::host::Agent>& target) override;
  void omit_password(Value& mapping) override;
  Value is_active_primary() override;
  Value get_response_primary(const Value& primary_node_id, const Value& request_uri,
                             const std::optional<std::string>& verb,
                             const std::optional<std::string>& body) override;
  void validate_config(const Value& config, const Value& schema) override;
  // The connector-code object comes back wrapped, so its hooks are recorded as well.
  std::shared_ptr<connectors::host::ConnectorCode> get_connector_instance(
      const std::string& name, const std::string& version,
      const connectors::host::Connector& connector) override;
  // Only `new_config` can change; the stored configuration and the schema are read-only inputs.
  void update_pwd_field(Value& new_config, const Value& stored_config,
                        const Value& schema) override;
  void decrypt_password(Value& config, const Value& schema) override;
  // The schema comes first here, unlike in decrypt_password just above.
  void encrypt_password(const Value& schema, Value& config) override;
  Value get_configuration(const connectors::host::GetConfigurationArgs& args) override;
  void on_active_status_update(const std::string& name, const std::string& version,
                               const Value& old_active, const Value& new_active,
                               const Value& configurations) override;
  Value check_broadcast_to_cluster() override;
  void on_connector_delete(const std::string& name, const std::string& version,
                           const Value& configurations) override;
  std::string get_connector_path(const std::string& name, const std::string& version) override;
  // An empty optional means no connector came back, and is passed on without being turned into an
  // error.
  std::optional<connectors::host::Connector> insert_connector(const Value& info,
                                                              const Value& config,
                                                              bool raise_exception) override;
};

}  // namespace integrations::test_host
