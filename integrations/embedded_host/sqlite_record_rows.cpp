// Rows to records and records to bound parameters, one pair per record type. The column order
// here is the order of kFields in sqlite_record_rows.hpp.
#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include "integrations/embedded_host/sqlite_query_values.hpp"

namespace integrations::embedded_host {

namespace host = connectors::host;

namespace {

// Passes none on as SQL NULL; `field` only serves the error text. If json_column throws, the
// parameters bound earlier stay set until the statement's lease resets it.
void bind_json(SqliteStatement& statement, int index, const host::Value& value,
               std::string_view field) {
  statement.bind_optional_text(index, json_column(value, field));
}

}  // namespace

// Columns are read by position, so the SELECT must list the key first and the fields in this
// order. Columns count from 0 and parameters from 1, but the key takes column 0 and is not bound
// in bind_fields, so a field has the same number in both: agent_id is column 1 and parameter 1. A
// new field must be added to both at the same number.
host::Agent RecordRows<host::Agent>::read(const SqliteStatement& row) {
  host::Agent agent;
  agent.id = row.column_int(0);
  agent.agent_id = row.column_text(1);
  agent.name = row.column_text(2);
  agent.is_local = row.column_int(3) != 0;
  return agent;
}

// The key is left to the caller, which binds it after the last field where the SQL asks for it:
// parameter 4 for an agent.
void RecordRows<host::Agent>::bind_fields(SqliteStatement& statement, const host::Agent& agent) {
  statement.bind_text(1, agent.agent_id);
  statement.bind_text(2, agent.name);
  statement.bind_int(3, agent.is_local ? 1 : 0);
}

// A damaged JSON column makes read_json_column throw, so the caller gets no half-filled record.
host::Connector RecordRows<host::Connector>::read(const SqliteStatement& row) {
  host::Connector connector;
  connector.id = row.column_int(0);
  connector.name = row.column_text(1);
  connector.version = row.column_text(2);
  connector.label = row.column_text(3);
  // NULL means no agent and stays distinct from an empty text, unlike the label or status, which
  // have no empty state of their own.
  connector.agent = row.column_optional_text(4);
  connector.status = row.column_text(5);
  // A NULL column overwrites the member with a null value, whatever the record type set as its
  // default.
  connector.remote_status = read_json_column(row, 6);
  connector.active = row.column_int(7) != 0;
  connector.metadata = read_json_column(row, 8);
  connector.config_schema = read_json_column(row, 9);
  connector.config_count = row.column_int(10);
  connector.install_result = read_json_column(row, 11);
  connector.system = row.column_int(12) != 0;
  connector.playbook_collections = read_json_column(row, 13);
  connector.rpm_name = row.column_text(14);
  connector.rpm_full_name = row.column_text(15);
  return connector;
}

void RecordRows<host::Connector>::bind_fields(SqliteStatement& statement,
                                              const host::Connector& connector) {
  statement.bind_text(1, connector.name);
  statement.bind_text(2, connector.version);
  statement.bind_text(3, connector.label);
  statement.bind_optional_text(4, connector.agent);
  statement.bind_text(5, connector.status);
  bind_json(statement, 6, connector.remote_status, "remote_status");
  statement.bind_int(7, connector.active ? 1 : 0);
  bind_json(statement, 8, connector.metadata, "metadata");
  bind_json(statement, 9, connector.config_schema, "config_schema");
  // In a statement built by update_keeping() for config_count, this parameter is bound but unused:
  // the assignments go from ?9 to ?11 and the key is ?16. Moving a field here without moving its
  // column would therefore write values into the wrong columns.
  statement.bind_int(10, connector.config_count);
  bind_json(statement, 11, connector.install_result, "install_result");
  statement.bind_int(12, connector.system ? 1 : 0);
  bind_json(statement, 13, connector.playbook_collections, "playbook_collections");
  statement.bind_text(14, connector.rpm_name);
  statement.bind_text(15, connector.rpm_full_name);
}

// The key of this record is pk; config_id is an ordinary text field and does not identify the row
// in an update.
host::Configuration RecordRows<host::Configuration>::read(const SqliteStatement& row) {
  host::Configuration configuration;
  configuration.pk = row.column_int(0);
  configuration.config_id = row.column_text(1);
  configuration.name = row.column_text(2);
  configuration.is_default = row.column_int(3) != 0;
  configuration.config = read_json_column(row, 4);
  // An absent connector comes back as an empty optional, not as id 0.
  configuration.connector = row.column_optional_int(5);
  configuration.agent = row.column_optional_text(6);
  // The status is a whole number here, while a connector's status is text.
  configuration.status = row.column_int(7);
  configuration.remote_status = read_json_column(row, 8);
  return configuration;
}

// With eight fields bound, the key is parameter 9 in an update or an insert with key.
void RecordRows<host::Configuration>::bind_fields(SqliteStatement& statement,
                                                  const host::Configuration& configuration) {
  statement.bind_text(1, configuration.config_id);
  statement.bind_text(2, configuration.name);
  statement.bind_int(3, configuration.is_default ? 1 : 0);
  bind_json(statement, 4, configuration.config, "config");
  statement.bind_optional_int(5, configuration.connector);
  statement.bind_optional_text(6, configuration.agent);
  statement.bind_int(7, configuration.status);
  bind_json(statement, 8, configuration.remote_status, "remote_status");
}

host::Operation RecordRows<host::Operation>::read(const SqliteStatement& row) {
  host::Operation operation;
  operation.id = row.column_int(0);
  operation.connector = row.column_optional_int(1);
  // The operation is a JSON value, so a text such as run is stored with its quotes and parsed back
  // to plain text.
  operation.operation = read_json_column(row, 2);
  return operation;
}

void RecordRows<host::Operation>::bind_fields(SqliteStatement& statement,
                                              const host::Operation& operation) {
  statement.bind_optional_int(1, operation.connector);
  bind_json(statement, 2, operation.operation, "operation");
}

// Here agent and configuration are JSON values, not references: an agent text a1 lies in the
// column as "a1" with its quotes, whereas connector and configuration rows hold it bare. A query
// on this column must allow for that.
host::ExecuteAction RecordRows<host::ExecuteAction>::read(const SqliteStatement& row) {
  host::ExecuteAction request;
  request.id = row.column_int(0);
  request.connector = row.column_optional_int(1);
  request.configuration = read_json_column(row, 2);
  request.agent = read_json_column(row, 3);
  request.remote_status = read_json_column(row, 4);
  request.action = read_json_column(row, 5);
  request.request_payload = read_json_column(row, 6);
  request.result = read_json_column(row, 7);
  request.modified = row.column_int(8);
  return request;
}

void RecordRows<host::ExecuteAction>::bind_fields(SqliteStatement& statement,
                                                  const host::ExecuteAction& request) {
  statement.bind_optional_int(1, request.connector);
  bind_json(statement, 2, request.configuration, "configuration");
  bind_json(statement, 3, request.agent, "agent");
  bind_json(statement, 4, request.remote_status, "remote_status");
  bind_json(statement, 5, request.action, "action");
  bind_json(statement, 6, request.request_payload, "request_payload");
  bind_json(statement, 7, request.result, "result");
  // Binds the time the record already carries; the caller must set it before the save.
  statement.bind_int(8, request.modified);
}

}  // namespace integrations::embedded_host
