// The record store's tables: one per record type, its columns taken from the record's fields
// (sqlite_record_rows.hpp), JSON-valued fields as JSON text, references by the key of the record
// referred to. An index covers every key that a query looks records up by.
// AUTOINCREMENT keeps the key of a deleted record from being given to a new one, so a stale
// reference never comes to name another record.
#include "integrations/embedded_host/sqlite_schema.hpp"

#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include <string>

namespace integrations::embedded_host {

namespace {

constexpr const char* kIndexesAndTriggers = R"sql(
CREATE INDEX IF NOT EXISTS agents_by_agent_id ON agents (agent_id);
CREATE INDEX IF NOT EXISTS connectors_by_name_version_agent
  ON connectors (name, version, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id ON configurations (config_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id_agent
  ON configurations (config_id, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_connector_agent_default
  ON configurations (connector_id, agent_id, is_default);
CREATE INDEX IF NOT EXISTS operations_by_connector ON operations (connector_id);
CREATE INDEX IF NOT EXISTS execute_actions_by_configuration_action
  ON execute_actions (configuration, action, id);

-- A configuration belongs to its connector: deleting the connector, by either delete path, takes
-- its configurations along instead of leaving rows that name a connector no longer there.
CREATE TRIGGER IF NOT EXISTS connector_deletion_takes_its_configurations
  AFTER DELETE ON connectors
BEGIN
  DELETE FROM configurations WHERE connector_id = OLD.id;
END;
)sql";

}  // namespace

void create_record_schema(SqliteDatabase& database) {
  namespace host = connectors::host;
  const std::string script = record_sql::create_table<host::Agent>() +
                             record_sql::create_table<host::Connector>() +
                             record_sql::create_table<host::Configuration>() +
                             record_sql::create_table<host::Operation>() +
                             record_sql::create_table<host::ExecuteAction>() + kIndexesAndTriggers;
  database.execute_script(script.c_str());
}

}  // namespace integrations::embedded_host
