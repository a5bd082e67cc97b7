// Connection watching through SQLite's automatic extensions, statement capture through its trace
// hook.
#include "bench/sql_capture.hpp"

#include <sqlite3.h>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace bench {

namespace {

// Held for the whole of a watched call, so one call at a time owns `watched`; an `opening` that
// itself called connections_opened_by would lock this mutex twice.
std::mutex watch_mutex;
std::vector<sqlite3*>* watched = nullptr;

// SQLite calls every automatic extension for each connection it opens.
int note_connection(sqlite3* database, char**, const sqlite3_api_routines*) {
  if (watched != nullptr) watched->push_back(database);
  return SQLITE_OK;
}

void register_watch_once() {
  // Registration is tried once per process and its result kept, so after a failure each later call
  // throws too.
  static const int registered = sqlite3_auto_extension(
      // SQLite declares its extension entry points as void(void) and calls them with their
      // real signature.
      reinterpret_cast<void (*)(void)>(&note_connection));
  if (registered != SQLITE_OK) throw std::runtime_error("cannot watch SQLite connections");
}

}  // namespace

std::vector<sqlite3*> connections_opened_by(const std::function<void()>& opening) {
  std::lock_guard lock(watch_mutex);
  register_watch_once();
  std::vector<sqlite3*> opened;
  watched = &opened;
  try {
    opening();
  } catch (...) {
    // `opened` dies as the exception unwinds, and the extension stays registered: a pointer left
    // set would have the next opened connection write into a destroyed vector.
    watched = nullptr;
    throw;
  }
  watched = nullptr;
  return opened;
}

SqlCapture::SqlCapture(std::vector<sqlite3*> connections) : connections_(std::move(connections)) {
  for (std::size_t traced = 0; traced < connections_.size(); ++traced) {
    if (sqlite3_trace_v2(connections_[traced], SQLITE_TRACE_STMT, &SqlCapture::on_trace, this) ==
        SQLITE_OK) {
      continue;
    }
    // A constructor that throws gets no destructor call, so the traces already set, which point at
    // this object, are removed here: a failure at index 2 clears 0 and 1.
    for (std::size_t i = 0; i < traced; ++i) sqlite3_trace_v2(connections_[i], 0, nullptr, nullptr);
    throw std::runtime_error("cannot trace a SQLite connection");
  }
}

SqlCapture::~SqlCapture() {
  // The connections are not owned and must still be open here.
  for (auto* connection : connections_) sqlite3_trace_v2(connection, 0, nullptr, nullptr);
}

std::vector<CapturedStatement> SqlCapture::statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

int SqlCapture::on_trace(unsigned kind, void* context, void* statement, void* sql) {
  if (kind != SQLITE_TRACE_STMT) return 0;
  auto& capture = *static_cast<SqlCapture*>(context);
  auto* prepared = static_cast<sqlite3_stmt*>(statement);
  CapturedStatement captured;
  captured.sql = static_cast<const char*>(sql);
  // SQLite returns null when memory runs out or the text exceeds its length limit; `expanded` then
  // stays empty while `sql` is still recorded.
  if (char* expanded = sqlite3_expanded_sql(prepared)) {
    captured.expanded = expanded;
    sqlite3_free(expanded);
  }
  std::lock_guard lock(capture.mutex_);
  capture.statements_.push_back(std::move(captured));
  return 0;
}

}  // namespace bench
