// The untemplated parts of the table edits: reading a table's columns and its AUTOINCREMENT
// counter, and quoting a default as SQL text.
#include "integrations/embedded_host/sqlite_table_edits.hpp"

namespace integrations::embedded_host {

std::vector<std::string> table_columns(SqliteDatabase& database, std::string_view table) {
  auto columns = database.statement("SELECT name FROM pragma_table_info(?) ORDER BY cid");
  columns->bind_text(1, table);
  std::vector<std::string> names;
  while (columns->step()) names.push_back(columns->column_text(0));
  return names;
}

namespace column_defaults {

std::string sql_literal(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  std::string quoted = "'";
  for (const char character : *text) {
    if (character == '\'') quoted.push_back('\'');
    quoted.push_back(character);
  }
  return quoted.append("'");
}

}  // namespace column_defaults

std::optional<std::int64_t> handed_out_key(SqliteDatabase& database, std::string_view table) {
  auto counter = database.statement("SELECT seq FROM sqlite_sequence WHERE name = ?");
  counter->bind_text(1, table);
  if (!counter->step()) return std::nullopt;
  return counter->column_int(0);
}

void keep_handing_out_above(SqliteDatabase& database, std::string_view table, std::int64_t key) {
  {
    auto raise = database.statement("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?");
    raise->bind_int(1, key);
    raise->bind_text(2, table);
    raise->run();
  }
  if (database.changes() > 0) return;
  auto start = database.statement("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
  start->bind_text(1, table);
  start->bind_int(2, key);
  start->run();
}

}  // namespace integrations::embedded_host
