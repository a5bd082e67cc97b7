// The benchmark's own SQLite connection and statement owners.
#include "bench/raw_sqlite.hpp"

#include <sqlite3.h>

#include <limits>
#include <stdexcept>

namespace bench {

namespace {

// SQLite keeps only the message of the latest call on a connection, so this must be called before
// anything else uses it.
[[noreturn]] void fail(sqlite3* database, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(database));
}

// Accepts SQLITE_OK alone, so it does not suit sqlite3_step, whose good results are SQLITE_ROW and
// SQLITE_DONE.
void check(sqlite3* database, int result, const char* what) {
  if (result != SQLITE_OK) fail(database, what);
}

}  // namespace

// The connection is borrowed and must outlive the statement. The length is passed along, so the
// text need not end in a zero byte. The persistent flag tells SQLite that the statement will be
// kept and reused. If preparing fails, SQLite leaves the statement null, so the raise leaks
// nothing.
RawStatement::RawStatement(sqlite3* database, std::string_view sql) : database_(database) {
  check(database_,
        sqlite3_prepare_v3(database_, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr),
        "cannot prepare a statement");
}

RawStatement::~RawStatement() { sqlite3_finalize(statement_); }

void RawStatement::bind_null(int index) {
  check(database_, sqlite3_bind_null(statement_, index), "cannot bind");
}

void RawStatement::bind_int(int index, std::int64_t value) {
  check(database_, sqlite3_bind_int64(statement_, index, value), "cannot bind");
}

// SQLITE_STATIC means that SQLite does not copy the text: it must stay alive and unchanged until
// the statement is reset or bound anew. A view whose data pointer is null binds NULL, not an empty
// text.
void RawStatement::bind_text(int index, std::string_view value) {
  check(database_,
        sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_STATIC,
                            SQLITE_UTF8),
        "cannot bind");
}

// Returns true while a row is ready. At the end it resets the statement and clears its parameters,
// so the next use must bind them all again. A caller that stops at a row must call reset() itself.
bool RawStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) {
    reset();
    return false;
  }
  // Copied before the reset, which is another call on the connection and may replace the message.
  const std::string message = sqlite3_errmsg(database_);
  reset();
  throw std::runtime_error("a statement failed: " + message);
}

void RawStatement::run() {
  while (step()) {
  }
}

void RawStatement::reset() {
  sqlite3_reset(statement_);
  // sqlite3_reset keeps the bound values, so they are cleared separately; this also drops pointers
  // to the callers' texts.
  sqlite3_clear_bindings(statement_);
}

int RawStatement::column_count() const { return sqlite3_column_count(statement_); }

bool RawStatement::column_is_null(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

bool RawStatement::column_is_integer(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_INTEGER;
}

std::int64_t RawStatement::column_int(int index) const {
  return sqlite3_column_int64(statement_, index);
}

// The view is valid only until the next step or reset. The length is asked for after the text, so
// that it counts the bytes of the UTF-8 form. NULL gives an empty view.
std::string_view RawStatement::column_text(int index) const {
  const auto* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))};
}

// Touches every column and folds it into a number: integers add their value, others the length of
// their text, so a row of 7, "abc" and NULL gives 10. The sum is unsigned, so it may wrap.
std::uint64_t RawStatement::read_row() const {
  std::uint64_t checksum = 0;
  for (int index = 0; index < column_count(); ++index) {
    if (sqlite3_column_type(statement_, index) == SQLITE_INTEGER) {
      checksum += static_cast<std::uint64_t>(column_int(index));
    } else {
      // Copied out, as a reader that keeps the row's values must.
      const std::string text(column_text(index));
      checksum += text.size();
    }
  }
  return checksum;
}

RawDatabase::RawDatabase(const std::string& path) {
  // An in-memory database the way the record store keeps one: a private memdb database.
  const bool in_memory = path == ":memory:";
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (in_memory) flags |= SQLITE_OPEN_URI;
  if (sqlite3_open_v2(in_memory ? "file:baseline?vfs=memdb" : path.c_str(), &database_, flags,
                      nullptr) != SQLITE_OK) {
    // The message is read before the handle is closed. Closing is needed here because the
    // destructor does not run when a constructor raises.
    const std::string reason = database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
    sqlite3_close(database_);
    throw std::runtime_error("cannot open " + path + ": " + reason);
  }
  sqlite3_int64 no_limit = std::numeric_limits<sqlite3_int64>::max();
  if (in_memory &&
      sqlite3_file_control(database_, "main", SQLITE_FCNTL_SIZE_LIMIT, &no_limit) != SQLITE_OK) {
    sqlite3_close(database_);
    throw std::runtime_error("cannot lift the size limit of an in-memory database");
  }
}

// Unlike sqlite3_close, this accepts a connection with statements still open and frees it once the
// last is finalized.
RawDatabase::~RawDatabase() { sqlite3_close_v2(database_); }

void RawDatabase::execute(const std::string& sql) { execute_on(database_, sql); }

std::int64_t RawDatabase::last_insert_id() const { return sqlite3_last_insert_rowid(database_); }

std::int64_t RawDatabase::changes() const { return sqlite3_changes64(database_); }

void execute_on(sqlite3* database, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied into a string before the buffer, which SQLite allocated, is freed.
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(database);
    sqlite3_free(message);
    throw std::runtime_error("cannot run \"" + sql + "\": " + reason);
  }
}

// Replaces the whole main database of the destination; -1 copies all pages in one step. The backup
// is finished before the result is judged, so it is released on failure too, and SQLite leaves the
// error on the destination connection.
void copy_database(sqlite3* source, sqlite3* destination) {
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (backup == nullptr) fail(destination, "cannot start copying a database");
  const int result = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (result != SQLITE_DONE) fail(destination, "cannot copy a database");
}

}  // namespace bench
