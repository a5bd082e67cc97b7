// A prepared SQLite statement owned by one object: bound by position, stepped row by row, and
// reset for the next use. Every failure raises host::DataLayerError with SQLite's own text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace integrations::embedded_host {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* database, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1, as in the SQL text.
  void bind_null(int index);
  void bind_int(int index, std::int64_t value);
  void bind_real(int index, double value);
  void bind_text(int index, std::string_view value);
  // Binds the text without a copy: it must stay unchanged until the statement is reset.
  void bind_held_text(int index, std::string_view value);
  void bind_optional_int(int index, const std::optional<std::int64_t>& value);
  void bind_optional_text(int index, const std::optional<std::string>& value);

  // Runs the statement up to its next row; false once it has no more rows.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  // Clears the bindings and rewinds, so the statement can be used again.
  void reset() noexcept;

  // Columns are numbered from 0.
  bool column_is_null(int index) const;
  std::int64_t column_int(int index) const;
  std::string column_text(int index) const;
  // The column's bytes without a copy; valid until the statement steps, resets or is bound.
  std::string_view column_view(int index) const;
  std::optional<std::int64_t> column_optional_int(int index) const;
  std::optional<std::string> column_optional_text(int index) const;

 private:
  void check_bind(int result) const;

  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace integrations::embedded_host
