// Seeing the SQL that a piece of code runs without reaching into it: which SQLite connections a
// call opens, and which statements run on a connection while a capture is active. The store's
// private connection is found this way, so the benchmark can fill it and record what it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// The connections that `opening` opened, in the order they were opened.
std::vector<sqlite3*> connections_opened_by(const std::function<void()>& opening);

// One statement as it ran: its SQL text as prepared, and that text with the values bound to it.
struct CapturedStatement {
  std::string sql;
  std::string expanded;
};

// Records every statement that starts running on `database` while the capture lives.
class SqlCapture {
 public:
  explicit SqlCapture(sqlite3* database);
  ~SqlCapture();
  SqlCapture(const SqlCapture&) = delete;
  SqlCapture& operator=(const SqlCapture&) = delete;

  const std::vector<CapturedStatement>& statements() const { return statements_; }

 private:
  static int on_trace(unsigned kind, void* context, void* statement, void* sql);

  sqlite3* database_;
  std::vector<CapturedStatement> statements_;
};

}  // namespace bench
