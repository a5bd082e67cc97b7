// The prepared-statement wrapper over the sqlite3 C interface.
#include "integrations/embedded_host/sqlite_statement.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <sqlite3.h>

namespace integrations::embedded_host {

namespace {

// The message belongs to the connection's most recent failed call, so this must run before any
// other SQLite call on that connection.
[[noreturn]] void raise_sqlite_error(sqlite3* database, std::string_view doing) {
  throw connectors::host::DataLayerError(std::string(doing) + ": " + sqlite3_errmsg(database));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : database_(database) {
  // The length is passed along, so the text needs no terminating NUL. The persistent flag tells
  // SQLite that the statement will be kept and reused.
  if (sqlite3_prepare_v3(database_, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
    // A constructor that throws gets no destructor call, so the handle is released here;
    // finalizing a null one does nothing and leaves the error message intact.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    raise_sqlite_error(database_, "cannot prepare a query");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// Parameters count from 1; an index out of range, or a bind on a statement stepped but not yet
// reset, ends here as an error.
void SqliteStatement::check_bind(int result) const {
  if (result != SQLITE_OK) raise_sqlite_error(database_, "cannot bind a query value");
}

void SqliteStatement::bind_null(int index) { check_bind(sqlite3_bind_null(statement_, index)); }

void SqliteStatement::bind_int(int index, std::int64_t value) {
  check_bind(sqlite3_bind_int64(statement_, index, value));
}

void SqliteStatement::bind_real(int index, double value) {
  check_bind(sqlite3_bind_double(statement_, index, value));
}

void SqliteStatement::bind_text(int index, std::string_view value) {
  check_bind(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8));
}

// SQLite keeps only the pointer, so the bytes must stay unchanged until the parameter is bound
// again, reset() clears it or the statement is finalized.
void SqliteStatement::bind_held_text(int index, std::string_view value) {
  check_bind(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_STATIC,
                                 SQLITE_UTF8));
}

void SqliteStatement::bind_optional_int(int index, const std::optional<std::int64_t>& value) {
  if (value) {
    bind_int(index, *value);
  } else {
    bind_null(index);
  }
}

void SqliteStatement::bind_optional_text(int index, const std::optional<std::string>& value) {
  if (value) {
    bind_text(index, *value);
  } else {
    bind_null(index);
  }
}

bool SqliteStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  raise_sqlite_error(database_, "the store refused a query");
}

void SqliteStatement::run() {
  // Rows are discarded, but stepping goes on until the statement is done.
  while (step()) {
  }
}

void SqliteStatement::reset() noexcept {
  // The result repeats the failure step() already raised, so it is ignored. Resetting alone keeps
  // the bindings; clearing them drops pointers from bind_held_text.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::column_is_null(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

std::int64_t SqliteStatement::column_int(int index) const {
  return sqlite3_column_int64(statement_, index);
}

std::string SqliteStatement::column_text(int index) const {
  return std::string(column_view(index));
}

std::string_view SqliteStatement::column_view(int index) const {
  // The text is fetched before its size, since the fetch may convert the value and change its byte
  // count. The view lasts only until the next step, reset or conversion of this column.
  const auto* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return {};
  const int size = sqlite3_column_bytes(statement_, index);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::optional<std::int64_t> SqliteStatement::column_optional_int(int index) const {
  // Without this check a NULL would read as 0.
  if (column_is_null(index)) return std::nullopt;
  return column_int(index);
}

std::optional<std::string> SqliteStatement::column_optional_text(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_text(index);
}

}  // namespace integrations::embedded_host
