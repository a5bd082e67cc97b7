// How each record type lies in its table: the table, its key column, its other columns in
// binding order, and the conversions between a row and a record. The SQL texts built here come
// from these fixed names only.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/sqlite_statement.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

template <typename Record>
struct RecordRows;

template <>
struct RecordRows<connectors::host::Agent> {
  static constexpr std::string_view kTable = "agents";
  static constexpr std::string_view kKey = "id";
  static constexpr std::array<std::string_view, 3> kFields{"agent_id", "name", "is_local"};
  static std::int64_t& key(connectors::host::Agent& agent) { return agent.id; }
  // Reads a row selected as the key followed by kFields.
  static connectors::host::Agent read(const SqliteStatement& row);
  // Binds kFields to parameters 1 to kFields.size().
  static void bind_fields(SqliteStatement& statement, const connectors::host::Agent& agent);
};

template <>
struct RecordRows<connectors::host::Connector> {
  static constexpr std::string_view kTable = "connectors";
  static constexpr std::string_view kKey = "id";
  static constexpr std::array<std::string_view, 15> kFields{"name",
                                                            "version",
                                                            "label",
                                                            "agent_id",
                                                            "status",
                                                            "remote_status",
                                                            "active",
                                                            "metadata",
                                                            "config_schema",
                                                            "config_count",
                                                            "install_result",
                                                            "system",
                                                            "playbook_collections",
                                                            "rpm_name",
                                                            "rpm_full_name"};
  static std::int64_t& key(connectors::host::Connector& connector) { return connector.id; }
  static connectors::host::Connector read(const SqliteStatement& row);
  static void bind_fields(SqliteStatement& statement, const connectors::host::Connector& connector);
};

template <>
struct RecordRows<connectors::host::Configuration> {
  static constexpr std::string_view kTable = "configurations";
  static constexpr std::string_view kKey = "pk";
  static constexpr std::array<std::string_view, 8> kFields{
      "config_id",    "name",     "is_default", "config",
      "connector_id", "agent_id", "status",     "remote_status"};
  static std::int64_t& key(connectors::host::Configuration& configuration) {
    return configuration.pk;
  }
  static connectors::host::Configuration read(const SqliteStatement& row);
  static void bind_fields(SqliteStatement& statement,
                          const connectors::host::Configuration& configuration);
};

template <>
struct RecordRows<connectors::host::Operation> {
  static constexpr std::string_view kTable = "operations";
  static constexpr std::string_view kKey = "id";
  static constexpr std::array<std::string_view, 2> kFields{"connector_id", "operation"};
  static std::int64_t& key(connectors::host::Operation& operation) { return operation.id; }
  static connectors::host::Operation read(const SqliteStatement& row);
  static void bind_fields(SqliteStatement& statement, const connectors::host::Operation& operation);
};

template <>
struct RecordRows<connectors::host::ExecuteAction> {
  static constexpr std::string_view kTable = "execute_actions";
  static constexpr std::string_view kKey = "id";
  static constexpr std::array<std::string_view, 8> kFields{
      "connector_id", "configuration",   "agent",  "remote_status",
      "action",       "request_payload", "result", "modified"};
  static std::int64_t& key(connectors::host::ExecuteAction& request) { return request.id; }
  static connectors::host::ExecuteAction read(const SqliteStatement& row);
  static void bind_fields(SqliteStatement& statement,
                          const connectors::host::ExecuteAction& request);
};

namespace record_sql {

template <typename Record>
std::string column_list() {
  std::string columns(RecordRows<Record>::kKey);
  for (auto field : RecordRows<Record>::kFields) {
    columns.append(", ").append(field);
  }
  return columns;
}

// "SELECT <key>, <fields> FROM <table> " followed by the fixed `clause`.
template <typename Record>
std::string select(std::string_view clause) {
  return "SELECT " + column_list<Record>() + " FROM " + std::string(RecordRows<Record>::kTable) +
         " " + std::string(clause);
}

// An insert of the fields; with `with_key`, the key follows them as the last parameter.
template <typename Record>
std::string insert(bool with_key) {
  std::string columns;
  std::string parameters;
  for (auto field : RecordRows<Record>::kFields) {
    if (!columns.empty()) {
      columns.append(", ");
      parameters.append(", ");
    }
    columns.append(field);
    parameters.append("?");
  }
  if (with_key) {
    columns.append(", ").append(RecordRows<Record>::kKey);
    parameters.append(", ?");
  }
  return "INSERT INTO " + std::string(RecordRows<Record>::kTable) + " (" + columns + ") VALUES (" +
         parameters + ")";
}

// An update of every field of the row whose key is the last parameter.
template <typename Record>
std::string update() {
  std::string assignments;
  for (auto field : RecordRows<Record>::kFields) {
    if (!assignments.empty()) assignments.append(", ");
    assignments.append(field).append(" = ?");
  }
  return "UPDATE " + std::string(RecordRows<Record>::kTable) + " SET " + assignments + " WHERE " +
         std::string(RecordRows<Record>::kKey) + " = ?";
}

// An update of every field but `kept` of the row whose key is the last parameter, returning the
// stored `kept`. Parameters keep their numbers from update(), so bind_fields binds it as it is;
// the parameter of `kept` is bound and unused.
template <typename Record>
std::string update_keeping(std::string_view kept) {
  const auto& fields = RecordRows<Record>::kFields;
  std::string assignments;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index] == kept) continue;
    if (!assignments.empty()) assignments.append(", ");
    assignments.append(fields[index]).append(" = ?").append(std::to_string(index + 1));
  }
  return "UPDATE " + std::string(RecordRows<Record>::kTable) + " SET " + assignments + " WHERE " +
         std::string(RecordRows<Record>::kKey) + " = ?" + std::to_string(fields.size() + 1) +
         " RETURNING " + std::string(kept);
}

}  // namespace record_sql

}  // namespace integrations::embedded_host
