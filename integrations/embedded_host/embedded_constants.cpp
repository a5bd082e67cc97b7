// The constants' values.
#include "integrations/embedded_host/embedded_constants.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/node_message_table.hpp"

#include <string_view>

namespace integrations::embedded_host {

namespace {

Value default_constants() {
  Value values = Value::object();
  values["REMOTE_STATUS"] = {{"finished", "finished"},
                             {"failed", "failed"},
                             {"in_progress", "in-progress"},
                             {"installation_in_progress", "in-progress"},
                             {"deletion_in_progress", "deletion-in-progress"},
                             {"uninstall_in_progress", "deletion-in-progress"},
                             {"installation_failed", "failed"},
                             {"uninstall_failed", "failed"},
                             {"disconnected", "disconnected"}};
  values["NOTIFICATION_BASED_INGESTION"] = "notification";
  values["CONNECTOR_AUDIT_OPERATIONS"] = {{"install", "Install"},
                                          {"upgrade", "Upgrade"},
                                          {"update", "Update"},
                                          {"delete", "Delete"},
                                          {"execute", "Execute"}};
  values["CONFIGURATION_AUDIT_OPERATIONS"] = {
      {"create", "Create"}, {"update", "Update"}, {"delete", "Delete"}};
  // Every request and acknowledgement is named by its own text.
  for (const auto& message : connectors::host::kNodeMessages) {
    values[std::string(message.request)] = std::string(message.request);
  }
  for (const auto& message : connectors::host::kNodeMessages) {
    if (connectors::host::is_acknowledged(message)) {
      values[std::string(message.acknowledgement)] = std::string(message.acknowledgement);
    }
  }
  values["qv_integration_6"] = "Connector with id {0} does not exist";
  values["qv_integration_7"] = "Failed to configure the connector {0} version {1}";
  values["qv_integration_8"] = "Failed to apply the configuration acknowledgement of agent {0}";
  return values;
}

}  // namespace

EmbeddedConstants::EmbeddedConstants() : values_(default_constants()) {}

Value EmbeddedConstants::get(std::string_view name) const {
  if (auto found = values_.find(name)) return std::move(*found);
  throw connectors::host::MissingNameError("name '" + std::string(name) + "' is not defined");
}

void EmbeddedConstants::set(const std::string& name, Value value) {
  values_.set(name, std::move(value));
}

// Removes a built-in value for good. The default does not come back, and get() raises for the name
// until set() stores it again.
void EmbeddedConstants::erase(const std::string& name) { values_.erase(name); }

}  // namespace integrations::embedded_host
