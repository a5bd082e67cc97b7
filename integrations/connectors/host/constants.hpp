// The host's constants, read by name at the moment an operation uses them:
// - REMOTE_STATUS (mapping of state keys to state values), NOTIFICATION_BASED_INGESTION,
//   CONNECTOR_AUDIT_OPERATIONS, CONFIGURATION_AUDIT_OPERATIONS (mappings);
// - the request and acknowledgement names of the message table (node_message_table.hpp);
// - the error texts qv_integration_6, qv_integration_7, qv_integration_8 (numbered placeholders;
//   qv_integration_8 is filled with one value, the reporting agent's agent_id, so it must hold no
//   placeholder beyond {0}).
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <string_view>

namespace integrations::connectors::host {

class Constants {
 public:
  virtual ~Constants() = default;
  // The constant's value; MissingNameError when the host supplies none. Thread-safe.
  virtual Value get(std::string_view name) const = 0;
};

}  // namespace integrations::connectors::host
