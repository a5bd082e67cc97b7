// The host's install-or-remove routine: the background work behind a connector install or
// package removal. The module obtains it from the host each time it needs it, never at load.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <string>

namespace integrations::connectors::host {

class ConnectorViews {
 public:
  virtual ~ConnectorViews() = default;
  // Installs (command "install") or removes (command "remove") the package `rpm_name` (or
  // `rpm_full_name` for an install that names only that), moves the connector record `connector_id`
  // on and reports the outcome with the install or removal acknowledgement. Runs as the only work
  // of a background thread; it reports every failure itself and raises nothing. Thread-safe.
  virtual void install_or_remove_connector(const std::string& rpm_name, const Value& connector_id,
                                           const std::string& command,
                                           const std::optional<std::string>& rpm_full_name) = 0;
};

}  // namespace integrations::connectors::host
