// Seeing the SQL that a piece of code runs without reaching into it: which SQLite connections a
// call opens, and which statements run on a set of connections while a capture is active. The
// store's connections (its writer first, then any it reads through) are found this way, so the
// benchmark can fill the store and record what it runs.
#pragma once

#include <functional>
#include <mutex>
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

// Records every statement that starts running on any of `connections` while the capture lives,
// in the order they start, whichever connection and thread runs it.
class SqlCapture {
 public:
  explicit SqlCapture(std::vector<sqlite3*> connections);
  ~SqlCapture();
  SqlCapture(const SqlCapture&) = delete;
  SqlCapture& operator=(const SqlCapture&) = delete;

  // What ran so far.
  std::vector<CapturedStatement> statements() const;

 private:
  static int on_trace(unsigned kind, void* context, void* statement, void* sql);

  std::vector<sqlite3*> connections_;
  mutable std::mutex mutex_;
  std::vector<CapturedStatement> statements_;
};

}  // namespace bench
