// LinesLogger: a host logger for tests that keeps every line as "<level>: <text>", in order,
// from any thread.
#pragma once

#include "integrations/connectors/host/logger.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace integrations::test_support {

class LinesLogger final : public connectors::host::Logger {
 public:
  void error(const std::string& text) override { add("error: " + text); }
  void exception(const std::string& text) override { add("exception: " + text); }
  void info(const std::string& text) override { add("info: " + text); }
  void warn(const std::string& text) override { add("warn: " + text); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace integrations::test_support
