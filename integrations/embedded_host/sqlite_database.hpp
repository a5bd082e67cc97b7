// One SQLite connection with its cache of prepared statements. A statement is prepared the first
// time its SQL text is asked for and reused afterwards. Not thread-safe: the owner serializes
// every use, so SQLite's own per-call locking is left out.
#pragma once

#include "integrations/embedded_host/sqlite_cached_sql.hpp"
#include "integrations/embedded_host/sqlite_statement.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace integrations::embedded_host {

// A cached statement handed out for one use; rewound and unbound when the lease ends, so that a
// failure half-way through never leaves a statement busy for its next user.
class StatementLease {
 public:
  explicit StatementLease(SqliteStatement& statement) : statement_(statement) {}
  ~StatementLease() { statement_.reset(); }
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;

  SqliteStatement* operator->() const { return &statement_; }
  SqliteStatement& operator*() const { return statement_; }

 private:
  SqliteStatement& statement_;
};

enum class ConnectionRole {
  writer,  // reads and writes; creates the database and switches a file to write-ahead logging
  reader,  // reads only, beside a writer of the same file or shared in-memory database
};

class SqliteDatabase {
 public:
  // Opens (creating it when missing, as the writer) the database at `path`; ":memory:" opens a
  // private in-memory database. A file database is switched to write-ahead logging. Failures
  // raise host::DataLayerError.
  // A non-empty `shared_memory_name` makes ":memory:" a database that every connection of this
  // process opened under the same name shares, until the last of them closes.
  explicit SqliteDatabase(const std::string& path, ConnectionRole role = ConnectionRole::writer,
                          const std::string& shared_memory_name = {});
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs fixed SQL text (the schema); never text that holds outside input.
  void execute_script(const char* sql);
  // The prepared statement for this SQL text, from the cache.
  StatementLease statement(const std::string& sql);
  // The same for a text the store runs at every call, found by its slot.
  StatementLease statement(const CachedSql& sql);

  std::int64_t last_insert_id() const;
  // The rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

 private:
  sqlite3* database_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
  std::vector<std::unique_ptr<SqliteStatement>> cached_statements_;  // by CachedSql::slot()
};

}  // namespace integrations::embedded_host
