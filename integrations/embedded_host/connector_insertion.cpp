// The master's record of an installed connector and of the configurations the agent reported.
#include "integrations/embedded_host/connector_insertion.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/field_validation.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace {

namespace host = connectors::host;
using host::Value;

[[noreturn]] void refuse(const std::string& text) { throw host::ConnectorError(text); }

std::string required_text(const Value& info, const char* key, bool may_be_empty) {
  auto found = info.find(key);
  if (found == info.end() || !found->is_string() ||
      (!may_be_empty && found->get<std::string>().empty())) {
    refuse(std::string("the connector's info.json has no text \"") + key + "\"");
  }
  return found->get<std::string>();
}

// The agent that reported the install: none, or the agent_id of an agent this node knows, so the
// record never names an agent that cannot be resolved.
std::optional<std::string> reporting_agent(const Value& info, SqliteRecordStore& records) {
  auto found = info.find("agent");
  if (found == info.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    refuse(std::string("the installed connector's \"agent\" is not an agent_id text but ") +
           found->type_name());
  }
  const auto agent_id = found->get<std::string>();
  if (!records.agent_exists(agent_id)) {
    refuse("the installed connector's agent '" + agent_id + "' is not known on this node");
  }
  return agent_id;
}

// One configuration as the agent rendered it, reduced to what this node's copy keeps. Its
// "connector" and "agent" name the agent's own records and are replaced by this node's.
struct ConfigurationCopy {
  std::string config_id;
  std::string name;
  bool is_default = false;
  Value config = Value::object();
  std::int64_t status = 1;
  Value remote_status = nullptr;
};

ConfigurationCopy read_copy(const Value& item, std::size_t position) {
  ConfigurationCopy copy;
  FieldValidation fields(item);
  fields.field("config_id", true,
               [&](const Value& value) { copy.config_id = accept_text(value, Blank::refused); });
  fields.field("name", false,
               [&](const Value& value) { copy.name = accept_text(value, Blank::allowed); });
  fields.field("default", false,
               [&](const Value& value) { copy.is_default = accept_truth_value(value); });
  // Password values stay as the agent sent them: encrypted under the key the cluster shares.
  fields.field("config", false, [&](const Value& value) { copy.config = accept_mapping(value); });
  fields.field("status", false, [&](const Value& value) { copy.status = accept_integer(value); });
  fields.field("remote_status", false,
               [&](const Value& value) { copy.remote_status = accept_mapping_or_none(value); });
  if (!fields.valid()) {
    try {
      fields.raise();
    } catch (const host::ValidationError& error) {
      refuse("configuration " + std::to_string(position) +
             " of the installed connector: " + error.what());
    }
  }
  return copy;
}

// Everything the insertion writes, taken from `info` and `config` before the first write.
struct Insertion {
  std::string name;
  std::string version;
  std::optional<std::string> agent;
  std::vector<ConfigurationCopy> copies;
};

Insertion read_insertion(SqliteRecordStore& records, const Value& info, const Value& config) {
  if (!info.is_object()) {
    refuse(std::string("the connector's info must be a mapping, not ") + info.type_name());
  }
  Insertion insertion;
  insertion.name = required_text(info, "name", false);
  insertion.version = required_text(info, "version", true);
  insertion.agent = reporting_agent(info, records);
  if (auto metadata = info.find("metadata"); metadata != info.end() && !metadata->is_object()) {
    refuse("the connector's info.json has a \"metadata\" that is not a mapping");
  }
  if (!config.is_array()) {
    refuse(std::string("the installed connector's configurations must be a list, not ") +
           config.type_name());
  }
  for (std::size_t position = 0; position < config.size(); ++position) {
    insertion.copies.push_back(read_copy(config[position], position));
  }
  return insertion;
}

Value agent_value(const std::optional<std::string>& agent) {
  return agent ? Value(*agent) : Value(nullptr);
}

host::Connector save_connector_record(SqliteRecordStore& records, const Insertion& insertion,
                                      const Value& info) {
  auto existing =
      records.connectors_matching(insertion.name, insertion.version, agent_value(insertion.agent));
  host::Connector connector = existing.empty() ? host::Connector{} : existing.front();
  connector.name = insertion.name;
  connector.version = insertion.version;
  connector.agent = insertion.agent;
  if (auto label = info.find("label"); label != info.end() && label->is_string()) {
    connector.label = label->get<std::string>();
  }
  if (auto schema = info.find("config_schema"); schema != info.end()) {
    connector.config_schema = *schema;
  }
  if (auto metadata = info.find("metadata"); metadata != info.end()) {
    // Merged over the record's own, so that what the installer recorded ("rpm_installed")
    // survives.
    if (!connector.metadata.is_object()) connector.metadata = Value::object();
    for (const auto& [key, value] : metadata->items()) connector.metadata[key] = value;
  }
  if (auto remote_status = info.find("remote_status"); remote_status != info.end()) {
    connector.remote_status = *remote_status;
  }
  connector.status = "Completed";
  if (connector.id != 0) {
    records.save_connector_keeping_count(connector);
  } else {
    records.save_connector(connector);
  }
  return connector;
}

void save_copy(SqliteRecordStore& records, const ConfigurationCopy& copy,
               const host::Connector& connector) {
  auto stored =
      records.configurations_with_config_id_and_agent(copy.config_id, agent_value(connector.agent));
  host::Configuration configuration = stored.empty() ? host::Configuration{} : stored.front();
  configuration.config_id = copy.config_id;
  configuration.name = copy.name;
  configuration.is_default = copy.is_default;
  configuration.config = copy.config;
  configuration.connector = connector.id;
  configuration.agent = connector.agent;
  configuration.status = copy.status;
  configuration.remote_status = copy.remote_status;
  // One default per connector and agent, whatever the order: a reported default takes over from
  // the one the master holds, and of several reported the last one stays.
  if (configuration.is_default) {
    records.clear_default_configurations(connector.id, agent_value(connector.agent));
  }
  records.save_configuration(configuration);
  // The agent holds every copy it reports, so each is counted.
  records.set_configuration_counted(configuration.pk, true);
}

}  // namespace

std::optional<host::Connector> insert_installed_connector(SqliteRecordStore& records,
                                                          const Value& info, const Value& config,
                                                          bool raise_exception) {
  Insertion insertion;
  try {
    insertion = read_insertion(records, info, config);
  } catch (const host::ConnectorError&) {
    if (raise_exception) throw;
    return std::nullopt;
  }
  // All of it or nothing: a failure half way leaves the master's records as they were.
  std::optional<host::Connector> inserted;
  records.in_transaction([&] {
    const auto connector = save_connector_record(records, insertion, info);
    for (const auto& copy : insertion.copies) save_copy(records, copy, connector);
    records.recount_configurations(connector.id);
    inserted = records.get_connector_by_id(connector.id);
  });
  return inserted;
}

}  // namespace integrations::embedded_host
