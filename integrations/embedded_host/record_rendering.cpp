// The renderings of configurations, connectors and execute-action requests.
#include "integrations/embedded_host/record_rendering.hpp"

#include <optional>
#include <string>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

Value key_value(std::int64_t key) { return key == 0 ? Value(nullptr) : Value(key); }

template <typename T>
Value optional_value(const std::optional<T>& value) {
  return value ? Value(*value) : Value(nullptr);
}

}  // namespace

Value render_configuration(const host::Configuration& configuration) {
  Value rendered = Value::object();
  rendered["id"] = key_value(configuration.pk);
  rendered["config_id"] = configuration.config_id;
  rendered["name"] = configuration.name;
  rendered["default"] = configuration.is_default;
  rendered["config"] = configuration.config;
  rendered["connector"] = optional_value(configuration.connector);
  rendered["agent"] = optional_value(configuration.agent);
  rendered["status"] = configuration.status;
  rendered["remote_status"] = configuration.remote_status;
  return rendered;
}

Value render_connector(const host::Connector& connector) {
  Value rendered = Value::object();
  rendered["id"] = key_value(connector.id);
  rendered["name"] = connector.name;
  rendered["version"] = connector.version;
  rendered["label"] = connector.label;
  rendered["agent"] = optional_value(connector.agent);
  rendered["status"] = connector.status;
  rendered["remote_status"] = connector.remote_status;
  rendered["active"] = connector.active;
  rendered["metadata"] = connector.metadata;
  rendered["config_schema"] = connector.config_schema;
  rendered["config_count"] = connector.config_count;
  rendered["install_result"] = connector.install_result;
  rendered["system"] = connector.system;
  rendered["playbook_collections"] = connector.playbook_collections;
  rendered["rpm_name"] = connector.rpm_name;
  rendered["rpm_full_name"] = connector.rpm_full_name;
  return rendered;
}

Value render_execute_action(const host::ExecuteAction& request) {
  Value rendered = Value::object();
  rendered["id"] = key_value(request.id);
  rendered["connector"] = optional_value(request.connector);
  rendered["configuration"] = request.configuration;
  rendered["agent"] = request.agent;
  rendered["remote_status"] = request.remote_status;
  rendered["action"] = request.action;
  rendered["request_payload"] = request.request_payload;
  rendered["result"] = request.result;
  rendered["modified"] = request.modified;
  return rendered;
}

Value known_entries(const Value& input, const Value& shape) {
  Value entries = Value::object();
  if (!input.is_object()) return entries;
  for (const auto& [field, ignored] : shape.items()) {
    if (const auto found = input.find(field); found != input.end()) entries[field] = *found;
  }
  return entries;
}

}  // namespace integrations::embedded_host
