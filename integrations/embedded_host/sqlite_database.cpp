// The SQLite connection and its statement cache.
#include "integrations/embedded_host/sqlite_database.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <sqlite3.h>

namespace integrations::embedded_host {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &database_, flags, nullptr) != SQLITE_OK) {
    const std::string reason = database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
    sqlite3_close(database_);
    database_ = nullptr;
    throw connectors::host::DataLayerError("cannot open the record store '" + path +
                                           "': " + reason);
  }
  try {
    sqlite3_busy_timeout(database_, kBusyTimeoutMilliseconds);
    if (path != ":memory:") {
      // Readers then never wait for the writer, and a crash mid-write loses nothing committed.
      execute_script("PRAGMA journal_mode=WAL;");
    }
  } catch (...) {
    sqlite3_close(database_);
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() {
  statements_.clear();  // every statement must be finalized before the connection closes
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

std::int64_t SqliteDatabase::last_insert_id() const { return sqlite3_last_insert_rowid(database_); }

std::int64_t SqliteDatabase::changes() const { return sqlite3_changes64(database_); }

}  // namespace integrations::embedded_host
