// The record store's tables: one per record type, its columns taken from the record's fields
// (sqlite_record_rows.hpp), JSON-valued fields as JSON text, references by the key of the record
// referred to. An index covers every key that a query looks records up by; a look-up by a leading
// part of an index's columns (config_id alone) is served by that index.
// AUTOINCREMENT keeps the key of a deleted record from being given to a new one, so a stale
// reference never comes to name another record.
#include "integrations/embedded_host/sqlite_schema.hpp"

#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include <string>

namespace integrations::embedded_host {

namespace {

constexpr const char* kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS agents_by_agent_id ON agents (agent_id);
CREATE INDEX IF NOT EXISTS connectors_by_name_version_agent
  ON connectors (name, version, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id_agent
  ON configurations (config_id, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_connector_agent_default
  ON configurations (connector_id, agent_id, is_default);
CREATE INDEX IF NOT EXISTS operations_by_connector ON operations (connector_id);
CREATE INDEX IF NOT EXISTS execute_actions_by_configuration_action
  ON execute_actions (configuration, action, id);
)sql";

}  // namespace

void create_missing_tables(SqliteDatabase& database) {
  std::string script;
  for_each_stored_record([&]<typename Record>() {
    script += record_sql::create_table<Record>(TableConstraints<Record>::kText);
  });
  database.execute_script(script.c_str());
}

void create_missing_indexes(SqliteDatabase& database) { database.execute_script(kIndexes); }

}  // namespace integrations::embedded_host
