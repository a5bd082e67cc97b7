// The embedded host's constants. Values:
// - REMOTE_STATUS: finished "finished", failed "failed", in_progress "in-progress",
//   installation_in_progress "in-progress", deletion_in_progress "deletion-in-progress",
//   uninstall_in_progress "deletion-in-progress", installation_failed "failed",
//   uninstall_failed "failed", disconnected "disconnected". Several remote operations compare
//   remote states with these literal texts, so the values must be exactly these.
// - NOTIFICATION_BASED_INGESTION: "notification".
// - CONNECTOR_AUDIT_OPERATIONS: install "Install", upgrade "Upgrade", update "Update",
//   delete "Delete", execute "Execute". CONFIGURATION_AUDIT_OPERATIONS: create "Create",
//   update "Update", delete "Delete".
// - The request and acknowledgement names of the message table (host/node_message_table.hpp),
//   each its own text ("configure_connector", "configure_connector_ack", ...).
// - qv_integration_6 "Connector with id {0} does not exist",
//   qv_integration_7 "Failed to configure the connector {0} version {1}",
//   qv_integration_8 "Failed to apply the configuration acknowledgement of agent {0}": one
//   placeholder, the one its user fills (a text with more would make that failure report raise).
// Thread-safe; set and erase let a host or a test change a constant.
#pragma once

#include "integrations/connectors/host/constants.hpp"
#include "integrations/embedded_host/named_values.hpp"

#include <string>

namespace integrations::embedded_host {

using connectors::host::Value;

class EmbeddedConstants final : public connectors::host::Constants {
 public:
  EmbeddedConstants();
  Value get(std::string_view name) const override;
  void set(const std::string& name, Value value);
  void erase(const std::string& name);

 private:
  NamedValues values_;
};

}  // namespace integrations::embedded_host
