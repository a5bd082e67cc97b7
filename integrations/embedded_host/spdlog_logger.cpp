// Log lines through an spdlog logger of its own, filtered by the LOG_LEVEL setting.
#include "integrations/embedded_host/spdlog_logger.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <string_view>
#include <utility>

namespace integrations::embedded_host {

namespace {

namespace level = spdlog::level;

level::level_enum level_named(const connectors::host::Value& name) {
  static constexpr std::array<std::pair<std::string_view, level::level_enum>, 9> kLevels{{
      {"trace", level::trace},
      {"debug", level::debug},
      {"info", level::info},
      {"warn", level::warn},
      {"warning", level::warn},
      {"error", level::err},
      {"err", level::err},
      {"critical", level::critical},
      {"off", level::off},
  }};
  if (!name.is_string()) return level::info;
  const auto& text = name.get_ref<const std::string&>();
  for (const auto& [known, value] : kLevels) {
    if (known == text) return value;
  }
  return level::info;
}

}  // namespace

// The logger is not registered with spdlog's global registry: several hosts in one process
// (tests, scenario programs) each keep their own sink without name clashes.
SpdlogLogger::SpdlogLogger(const connectors::host::Settings& settings,
                           connectors::host::Runtime& runtime,
                           std::shared_ptr<spdlog::sinks::sink> sink)
    : settings_(settings),
      runtime_(runtime),
      logger_(std::make_shared<spdlog::logger>(
          "connectors",
          sink ? std::move(sink) : std::make_shared<spdlog::sinks::stderr_sink_mt>())) {
  logger_->set_level(level::trace);  // the setting decides, line by line
}

SpdlogLogger::~SpdlogLogger() = default;

void SpdlogLogger::write(int level_number, const std::string& text) {
  try {
    const auto line_level = static_cast<level::level_enum>(level_number);
    level::level_enum lowest = level::info;
    try {
      lowest = level_named(settings_.get("LOG_LEVEL"));
    } catch (const std::exception&) {
      lowest = level::info;
    }
    if (lowest == level::off || line_level < lowest) return;
    logger_->log(line_level, std::string_view(text));
    logger_->flush();
  } catch (...) {
    // Nowhere left to report a failing log line.
  }
}

void SpdlogLogger::error(const std::string& text) { write(level::err, text); }

void SpdlogLogger::exception(const std::string& text) {
  try {
    std::string trace;
    try {
      trace = runtime_.stack_trace();
    } catch (const std::exception&) {
      trace = "(no stack trace available)";
    }
    write(level::err, text + "\n" + trace);
  } catch (...) {
    // As in write(): a log line that cannot be built is dropped.
  }
}

void SpdlogLogger::info(const std::string& text) { write(level::info, text); }

void SpdlogLogger::warn(const std::string& text) { write(level::warn, text); }

}  // namespace integrations::embedded_host
