// The SQLite connection and its statement cache.
#include "integrations/embedded_host/sqlite_database.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <sqlite3.h>

#include <limits>

namespace integrations::embedded_host {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;
constexpr const char* kInMemory = ":memory:";
// A private database of the memdb VFS: one growing buffer behind an ordinary pager. SQLite's own
// ":memory:" keeps every page in its page cache, and at a million rows a write that grows the
// database then scans the whole cache when it commits, a hundred times the cost of the write.
constexpr const char* kInMemoryUri = "file:records?vfs=memdb";

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, ConnectionRole role) {
  const bool in_memory = path == kInMemory;
  const bool reader = role == ConnectionRole::reader;
  int flags = SQLITE_OPEN_NOMUTEX;
  flags |= reader ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (in_memory) flags |= SQLITE_OPEN_URI;
  if (sqlite3_open_v2(in_memory ? kInMemoryUri : path.c_str(), &database_, flags, nullptr) !=
      SQLITE_OK) {
    const std::string reason = database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
    sqlite3_close(database_);
    database_ = nullptr;
    throw connectors::host::DataLayerError("cannot open the record store '" + path +
                                           "': " + reason);
  }
  try {
    sqlite3_busy_timeout(database_, kBusyTimeoutMilliseconds);
    if (in_memory) {
      // memdb stops growing at a gibibyte unless told otherwise; the store grows as memory allows.
      sqlite3_int64 no_limit = std::numeric_limits<sqlite3_int64>::max();
      if (sqlite3_file_control(database_, "main", SQLITE_FCNTL_SIZE_LIMIT, &no_limit) !=
          SQLITE_OK) {
        throw connectors::host::DataLayerError("cannot set up the in-memory record store");
      }
    } else if (!reader) {
      // Readers then never wait for the writer, and a crash mid-write loses nothing committed.
      execute_script("PRAGMA journal_mode=WAL;");
    }
  } catch (...) {
    sqlite3_close(database_);
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() {
  // Every statement must be finalized before the connection closes.
  statements_.clear();
  cached_statements_.clear();
  sqlite3_close(database_);
}

void SqliteDatabase::execute_script(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(database_);
    sqlite3_free(message);
    throw connectors::host::DataLayerError("cannot set up the record store: " + reason);
  }
}

StatementLease SqliteDatabase::statement(const std::string& sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(sql, std::make_unique<SqliteStatement>(database_, sql)).first;
  }
  return StatementLease(*found->second);
}

StatementLease SqliteDatabase::statement(const CachedSql& sql) {
  if (sql.slot() >= cached_statements_.size()) cached_statements_.resize(sql.slot() + 1);
  auto& cached = cached_statements_[sql.slot()];
  if (!cached) cached = std::make_unique<SqliteStatement>(database_, sql.text());
  return StatementLease(*cached);
}

std::int64_t SqliteDatabase::last_insert_id() const { return sqlite3_last_insert_rowid(database_); }

std::int64_t SqliteDatabase::changes() const { return sqlite3_changes64(database_); }

}  // namespace integrations::embedded_host
