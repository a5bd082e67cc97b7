// A fixed SQL text that the store runs again and again, with the slot its prepared statement
// takes in every connection's statement cache: finding the statement is an index, with no
// hashing or comparing of the text at each call.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

namespace integrations::embedded_host {

class CachedSql {
 public:
  // Meant for objects that live as long as the program (function-local statics), so that slots
  // are few and never reused.
  explicit CachedSql(std::string text) : text_(std::move(text)), slot_(next_slot()++) {}
  CachedSql(const CachedSql&) = delete;
  CachedSql& operator=(const CachedSql&) = delete;

  const std::string& text() const { return text_; }
  std::size_t slot() const { return slot_; }

 private:
  static std::atomic<std::size_t>& next_slot() {
    static std::atomic<std::size_t> slots{0};
    return slots;
  }

  std::string text_;
  std::size_t slot_;
};

}  // namespace integrations::embedded_host
