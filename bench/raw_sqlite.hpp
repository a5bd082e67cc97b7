// Thin owners of a SQLite connection and of a prepared statement, used by the benchmark to fill
// stores and to replay the store's statements as they are, with nothing of the store in between.
// Every failure raises std::runtime_error with SQLite's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

class RawStatement {
 public:
  RawStatement(sqlite3* database, std::string_view sql);
  ~RawStatement();
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  // Parameters are numbered from 1.
  void bind_null(int index);
  void bind_int(int index, std::int64_t value);
  void bind_text(int index, std::string_view value);

  // Steps to the next row; false once there is none. The statement rewinds itself then.
  bool step();
  // Runs a statement that returns no rows, then rewinds and unbinds it.
  void run();
  // Rewinds and unbinds, so the next use starts afresh.
  void reset();

  int column_count() const;
  bool column_is_null(int index) const;
  bool column_is_integer(int index) const;
  std::int64_t column_int(int index) const;
  // The column's bytes as SQLite holds them; valid until the next step.
  std::string_view column_text(int index) const;
  // Reads every column of the current row the way a record reader must: integers as integers,
  // everything else as text. Returns a checksum so that the compiler keeps the reads.
  std::uint64_t read_row() const;

 private:
  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
};

class RawDatabase {
 public:
  // Opens (creating it when missing) the database at `path`; ":memory:" a private in-memory one,
  // kept as the record store keeps its in-memory database.
  explicit RawDatabase(const std::string& path);
  ~RawDatabase();
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  sqlite3* handle() const { return database_; }
  void execute(const std::string& sql);
  std::int64_t last_insert_id() const;
  std::int64_t changes() const;

 private:
  sqlite3* database_ = nullptr;
};

// Runs `sql` on a connection that someone else owns.
void execute_on(sqlite3* database, const std::string& sql);

// Copies the whole of `source` (every table, index and row) into `destination`, replacing what
// it held.
void copy_database(sqlite3* source, sqlite3* destination);

}  // namespace bench
