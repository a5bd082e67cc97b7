// Edits that bring a store table of an older layout to its record's current field list: the
// columns the table has, the default a column takes for rows written before it existed, adding
// the columns a table lacks, and rebuilding a table to give it a constraint SQLite cannot add in
// place. The SQL texts built here come from the field list's fixed names and defaults only.
#pragma once

#include "integrations/embedded_host/sqlite_database.hpp"
#include "integrations/embedded_host/sqlite_record_rows.hpp"
#include "integrations/embedded_host/sqlite_schema.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

// The columns of `table`, in column order; none when the database has no such table.
std::vector<std::string> table_columns(SqliteDatabase& database, std::string_view table);

namespace column_defaults {

std::string sql_literal(const std::optional<std::string>& text);
inline std::string sql_literal(const std::string& text) {
  return sql_literal(std::optional<std::string>(text));
}
inline std::string sql_literal(std::int64_t number) { return std::to_string(number); }
inline std::string sql_literal(const std::optional<std::int64_t>& number) {
  return number ? std::to_string(*number) : "NULL";
}
inline std::string sql_literal(bool truth) { return truth ? "1" : "0"; }
inline std::string sql_literal(const connectors::host::Value& value) {
  return sql_literal(json_column(value, "default"));
}

}  // namespace column_defaults

// Each stored column but the key, in binding order, with the SQL literal of the value a new
// record holds in it: the value a row written before the column existed is given.
template <typename Record>
std::vector<std::pair<std::string, std::string>> columns_with_defaults() {
  std::vector<std::pair<std::string, std::string>> found;
  const Record fresh;
  connectors::host::visit_fields(fresh, [&](const auto& field, const auto& member) {
    if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>>) {
      found.emplace_back(record_columns::column_name(field), column_defaults::sql_literal(member));
    }
  });
  return found;
}

// Adds to the record's table each stored column it lacks, with its default.
template <typename Record>
void add_missing_columns(SqliteDatabase& database) {
  const std::string table(RecordRows<Record>::kTable);
  const auto present = table_columns(database, table);
  std::string script;
  const Record fresh;
  connectors::host::visit_fields(fresh, [&](const auto& field, const auto& member) {
    if constexpr (record_columns::kStored<std::remove_cvref_t<decltype(field)>>) {
      const auto column = record_columns::column_name(field);
      if (std::find(present.begin(), present.end(), column) != present.end()) return;
      script.append("ALTER TABLE ")
          .append(table)
          .append(" ADD COLUMN ")
          .append(column)
          .append(" ")
          .append(record_columns::sql_type<std::remove_cvref_t<decltype(member)>>())
          .append(" DEFAULT ")
          .append(column_defaults::sql_literal(member))
          .append(";\n");
    }
  });
  if (!script.empty()) database.execute_script(script.c_str());
}

// The highest key the table's AUTOINCREMENT has handed out, if it has handed out any.
std::optional<std::int64_t> handed_out_key(SqliteDatabase& database, std::string_view table);
// Makes the table's AUTOINCREMENT hand out keys above `key` (and above its rows' keys).
void keep_handing_out_above(SqliteDatabase& database, std::string_view table, std::int64_t key);

// Rebuilds the record's table in its current layout, constraints included, keeping every row
// and its key; a column the old table lacks takes its default. The indexes on the table go with
// the old one (create_missing_indexes lays them down again), and the keys of deleted rows stay
// spent. Run with foreign keys off, inside the caller's transaction.
template <typename Record>
void rebuild_table(SqliteDatabase& database) {
  const std::string table(RecordRows<Record>::kTable);
  const std::string rebuilt = table + "_rebuilt";
  const auto present = table_columns(database, table);
  std::string columns = RecordRows<Record>::key_column();
  std::string values = columns;
  for (const auto& [column, fallback] : columns_with_defaults<Record>()) {
    const bool kept = std::find(present.begin(), present.end(), column) != present.end();
    columns.append(", ").append(column);
    values.append(", ").append(kept ? column : fallback);
  }
  const auto spent = handed_out_key(database, table);
  const std::string script =
      "CREATE TABLE " + rebuilt + " (\n" + RecordRows<Record>::column_definitions() +
      std::string(TableConstraints<Record>::kText) + "\n);\n" + "INSERT INTO " + rebuilt + " (" +
      columns + ") SELECT " + values + " FROM " + table + ";\n" + "DROP TABLE " + table + ";\n" +
      "ALTER TABLE " + rebuilt + " RENAME TO " + table + ";\n";
  database.execute_script(script.c_str());
  if (spent) keep_handing_out_above(database, table, *spent);
}

}  // namespace integrations::embedded_host
