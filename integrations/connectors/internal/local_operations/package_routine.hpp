// Starting the host's install-or-remove routine on a background thread for a connector install
// or package removal.
#pragma once

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/value.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace integrations::connectors {

// The routine is looked up in the host at each use, never kept: a host may supply it late or
// replace it. A host without one makes the caller's guarded block fail. `failure_line` is the
// caller's own failure log line ("... Error :: {0}"): the thread must not let an error escape,
// and a routine that raises anyway is logged the way the caller logs its failures, and then
// handed to `on_failure` (when given) with the error's text.
inline void start_package_routine(const host::Host& platform, std::string thread_name,
                                  std::string rpm_name, host::Value connector_id,
                                  std::string command, std::optional<std::string> rpm_full_name,
                                  std::string failure_line,
                                  std::function<void(const std::string&)> on_failure = {}) {
  host::ConnectorViews* views = platform.views;
  if (views == nullptr) {
    throw host::MissingNameError("the host supplies no install_or_remove_connector");
  }
  host::Logger* logger = platform.logger;
  platform.threads->start(
      std::move(thread_name),
      [views, logger, rpm_name = std::move(rpm_name), connector_id = std::move(connector_id),
       command = std::move(command), rpm_full_name = std::move(rpm_full_name),
       failure_line = std::move(failure_line), on_failure = std::move(on_failure)] {
        try {
          views->install_or_remove_connector(rpm_name, connector_id, command, rpm_full_name);
        } catch (const std::exception& error) {
          logger->error(host::format_numbered(failure_line, error.what()));
          if (on_failure) on_failure(error.what());
        }
      });
}

// A package name as the routine takes it: text as it is, none as empty text, anything else in
// its message form.
inline std::string package_text(const host::Value& value) {
  if (value.is_null()) return "";
  return host::text_of(value);
}

}  // namespace integrations::connectors
