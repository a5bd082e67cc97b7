// The SQLite connection and its statement cache.
#include "integrations/embedded_host/sqlite_database.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <thread>

namespace integrations::embedded_host {

namespace {

// Locks between the store's own connections last microseconds (no commit of the in-memory store
// syncs a disk): a connection that finds one taken first yields the processor, then sleeps in
// short steps, where SQLite's own timeout sleeps a millisecond at the first try; it gives up with
// SQLITE_BUSY after about five seconds.
constexpr int kYieldingTries = 2000;
constexpr auto kSleepBetweenTries = std::chrono::microseconds(50);
constexpr int kMostTries = kYieldingTries + 100'000;  // five seconds of sleeps
constexpr const char* kInMemory = ":memory:";
// A private database of the memdb VFS: one growing buffer behind an ordinary pager. SQLite's own
// ":memory:" keeps every page in its page cache, and at a million rows a write that grows the
// database then scans the whole cache when it commits, a hundred times the cost of the write.
constexpr const char* kInMemoryUri = "file:records?vfs=memdb";

// SQLite's busy handler: whether to try the lock again. `tries` counts the tries before this one.
int wait_for_lock(void* /*unused*/, int tries) {
  if (tries >= kMostTries) return 0;
  if (tries < kYieldingTries) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(kSleepBetweenTries);
  }
  return 1;
}

}  // namespace

// SQLite keeps statistics of its memory under one lock of the process, which every allocation
// of every connection takes: connections on different threads then queue on it. The setting
// can only change before SQLite starts; when something else of the process started it first,
// the statistics stay on and only the queueing remains.
void stop_memory_statistics() {
  static const bool stopped = [] {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  }();
  static_cast<void>(stopped);  // when SQLite had already started, nothing more can be done
}

SqliteDatabase::SqliteDatabase(const std::string& path, ConnectionRole role,
                               const std::string& shared_memory_name) {
  stop_memory_statistics();
  const bool in_memory = path == kInMemory;
  const std::string memory_uri =
      shared_memory_name.empty() ? kInMemoryUri : "file:/" + shared_memory_name + "?vfs=memdb";
  const bool reader = role == ConnectionRole::reader;
  int flags = SQLITE_OPEN_NOMUTEX;
  flags |= reader ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (in_memory) flags |= SQLITE_OPEN_URI;
  if (sqlite3_open_v2(in_memory ? memory_uri.c_str() : path.c_str(), &database_, flags, nullptr) !=
      SQLITE_OK) {
    const std::string reason = database_ != nullptr ? sqlite3_errmsg(database_) : "out of memory";
    sqlite3_close(database_);
    database_ = nullptr;
    throw connectors::host::DataLayerError("cannot open the record store '" + path +
                                           "': " + reason);
  }
  try {
    sqlite3_busy_handler(database_, wait_for_lock, nullptr);
    if (in_memory && !reader) {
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
