// The embedded host's logger on spdlog. Writes to a given sink (standard error by default), at
// or above the level that the LOG_LEVEL setting names at each call: "trace", "debug", "info",
// "warn"/"warning", "error"/"err", "critical" or "off"; a missing or unknown value means "info".
// exception() writes its text at error level followed by the current stack trace. No method
// raises, since a failing log line must never turn into a failing operation. Thread-safe.
#pragma once

#include "integrations/connectors/host/logger.hpp"
#include "integrations/connectors/host/runtime.hpp"
#include "integrations/connectors/host/settings.hpp"

#include <memory>
#include <string>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}  // namespace sinks
}  // namespace spdlog

namespace integrations::embedded_host {

class SpdlogLogger final : public connectors::host::Logger {
 public:
  SpdlogLogger(const connectors::host::Settings& settings, connectors::host::Runtime& runtime,
               std::shared_ptr<spdlog::sinks::sink> sink = nullptr);
  ~SpdlogLogger() override;
  SpdlogLogger(const SpdlogLogger&) = delete;
  SpdlogLogger& operator=(const SpdlogLogger&) = delete;

  void error(const std::string& text) override;
  void exception(const std::string& text) override;
  void info(const std::string& text) override;
  void warn(const std::string& text) override;

 private:
  void write(int level, const std::string& text);

  const connectors::host::Settings& settings_;
  connectors::host::Runtime& runtime_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace integrations::embedded_host
