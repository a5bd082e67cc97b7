// The master's record of an installed connector and of the configurations the agent reported.
#include "integrations/embedded_host/connector_insertion.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/configuration_fields.hpp"
#include "integrations/embedded_host/field_validation.hpp"

#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace {

namespace host = connectors::host;
using host::Value;

// Turns an agent's report of an installed connector into stored records in two phases. First the
// connector fields and the configurations are read from the input into an Insertion, which touches
// the store only to look up the agent. Then the connector is saved, its configurations are saved
// against the key that record now has, and the count is recomputed from what is stored. Refusals
// in the reading phase go through this one throw, so insert_installed_connector can tell them from
// store failures by type and place.
[[noreturn]] void refuse(const std::string& text) { throw host::ConnectorError(text); }

// Gives the text under `key` or refuses. The type is tested before the text is read, so a number
// or null is refused by name here instead of failing inside the conversion.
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
  // Reading the text is valid only after the type check above. An empty text is not treated as
  // "none": it goes through the lookup like other ids.
  const auto agent_id = found->get<std::string>();
  if (!records.agent_exists(agent_id)) {
    refuse("the installed connector's agent '" + agent_id + "' is not known on this node");
  }
  return agent_id;
}

// One configuration as the agent rendered it, read by the configuration serializer's rules into
// a copy of its own. Its "connector" and "agent" name the agent's own records; this node's
// replace them when the copy is saved.
host::Configuration read_copy(SqliteRecordStore& records, const Value& item, std::size_t position) {
  host::Configuration copy;
  FieldValidation fields(item);
  apply_configuration_fields(fields, copy, records, /*required=*/true,
                             ConfigurationReferences::set_by_caller);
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
  std::vector<host::Configuration> copies;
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
    insertion.copies.push_back(read_copy(records, config[position], position));
  }
  return insertion;
}

host::Connector save_connector_record(SqliteRecordStore& records, const Insertion& insertion,
                                      const Value& info) {
  auto existing = records.connectors_matching(insertion.name, insertion.version,
                                              host::value_or_none(insertion.agent));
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

void save_copy(SqliteRecordStore& records, const host::Configuration& copy,
               const host::Connector& connector) {
  // The copy replaces what this node holds under its config_id and agent; of that record only the
  // key stays, so that it is updated rather than doubled.
  auto stored = records.configurations_with_config_id_and_agent(
      copy.config_id, host::value_or_none(connector.agent));
  host::Configuration configuration = copy;
  configuration.pk = stored.empty() ? 0 : stored.front().pk;
  configuration.connector = connector.id;
  configuration.agent = connector.agent;
  // One default per connector and agent, whatever the order: a reported default takes over from
  // the one the master holds, and of several reported the last one stays.
  if (configuration.is_default) {
    records.clear_default_configurations(connector.id, host::value_or_none(connector.agent));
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
