// One SQLite connection with its cache of prepared statements. A statement is prepared the first
// time its SQL text is asked for and reused afterwards. Not thread-safe: the owner serializes
// every use.
#pragma once

#include "integrations/embedded_host/sqlite_statement.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

class SqliteDatabase {
 public:
  // Opens (creating it when missing) the database at `path`; ":memory:" opens a private
  // in-memory database. A file database is switched to write-ahead logging. Failures raise
  // host::DataLayerError.
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs fixed SQL text (the schema); never text that holds outside input.
  void execute_script(const char* sql);
  // The prepared statement for this SQL text, from the cache.
  StatementLease statement(const std::string& sql);

  std::int64_t last_insert_id() const;
  // The rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

 private:
  sqlite3* database_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace integrations::embedded_host
