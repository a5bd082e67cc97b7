// The host's shared logger. Texts are written as given; no method raises. Thread-safe.
#pragma once

#include <string>

namespace integrations::connectors::host {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void error(const std::string& text) = 0;
  // At error level, followed by the stack trace of the error being handled.
  virtual void exception(const std::string& text) = 0;
  virtual void info(const std::string& text) = 0;
  virtual void warn(const std::string& text) = 0;
};

}  // namespace integrations::connectors::host
