// The embedded host's serializers, built on the record store. Every serializer ignores input keys
// it does not know, ignores read-only fields in its input, and refuses with
// host::ValidationError, whose text is "field: complaint" for each refused field and whose
// detail maps each refused field to its complaints. No complaint quotes a submitted list or
// mapping, so a configuration value never appears in one.
//
// Truth value: true, false, the numbers 1 and 0, or the texts "true", "false", "1", "0" in any
// letter case. An agent is given and rendered as its agent_id, a connector reference as its id.
//
// ConnectorConfigurationSerializer, fields in render order:
//   id             the configuration's pk; read-only
//   config_id      text, not blank; required on create and on an update that is not partial
//   name           text, may be blank; "" on create
//   default        truth value; false on create
//   config         mapping; {} on create
//   connector      the id of a stored connector (a whole number or text of digits); required on
//                  create and on an update that is not partial
//   agent          the agent_id of a stored agent, or none
//   status         the number 1 or 0; 1 on create
//   remote_status  mapping or none
//
// ConnectorDetailSerializer, fields in render order:
//   id                    read-only
//   name, version         text, not blank; required on create
//   label                 text or none (as ""); the name on create when not given
//   agent                 the agent_id of a stored agent, or none
//   status                text or none (as "")
//   remote_status         mapping or none
//   active                truth value
//   metadata              mapping
//   config_schema         mapping
//   config_count          whole number; when not given, an update keeps the stored count
//   install_result        mapping
//   system                truth value
//   playbook_collections  list
//   rpm_name              text or none (as "")
//   rpm_full_name         text or none (as "")
//
// ExecuteActionSerializer (input only; every save creates a request), fields in render order:
//   id               read-only
//   connector        a connector id (a whole number or text of digits), or none
//   configuration, agent, remote_status, action, request_payload, result
//                    any value, stored as given
//   modified         read-only; the runtime's time in seconds at the save
//
// ConfigurationListSerializer renders a list of configurations as a list of the renderings above.
//
// `partial` on an update checks and applies only the keys given; without it an update still keeps
// the fields the input does not give, but the required fields must be there. save() updates the
// record the serializer was built on in place and returns the stored record; data() renders a
// fresh mapping of the saved record, else of the record built on, else of the accepted input,
// else the known entries of the input.
#pragma once

#include "integrations/connectors/host/runtime.hpp"
#include "integrations/connectors/host/serializers.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

namespace integrations::embedded_host {

class RecordSerializers final : public connectors::host::Serializers {
 public:
  // Both must outlive the serializers built here. The serializers check references and keep
  // counts with the SQLite store's own cheaper statements.
  RecordSerializers(SqliteRecordStore& records, connectors::host::Runtime& runtime);

  std::unique_ptr<connectors::host::ConnectorConfigurationSerializer> configuration(
      connectors::host::Configuration* instance, std::optional<connectors::host::Value> data,
      bool partial) override;
  std::unique_ptr<connectors::host::ConfigurationListSerializer> configurations(
      std::vector<connectors::host::Configuration> records) override;
  std::unique_ptr<connectors::host::ConnectorDetailSerializer> connector_detail(
      connectors::host::Connector* instance, std::optional<connectors::host::Value> data,
      bool partial) override;
  std::unique_ptr<connectors::host::ExecuteActionSerializer> execute_action(
      connectors::host::Value data) override;

 private:
  SqliteRecordStore& records_;
  connectors::host::Runtime& runtime_;
};

}  // namespace integrations::embedded_host
