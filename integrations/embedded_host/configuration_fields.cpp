// The field rules of a configuration.
#include "integrations/embedded_host/configuration_fields.hpp"

#include <string>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

void apply_configuration_fields(FieldValidation& fields, host::Configuration& candidate,
                                SqliteRecordStore& records, bool required,
                                ConfigurationReferences references) {
  fields.field("config_id", required, [&](const Value& value) {
    candidate.config_id = accept_text(value, Blank::refused);
  });
  fields.field("name", false,
               [&](const Value& value) { candidate.name = accept_text(value, Blank::allowed); });
  fields.field("default", false,
               [&](const Value& value) { candidate.is_default = accept_truth_value(value); });
  // Password values are taken as given: in clear from a caller, encrypted from another node.
  fields.field("config", false,
               [&](const Value& value) { candidate.config = accept_mapping(value); });
  if (references == ConfigurationReferences::submitted) {
    fields.field("connector", required, [&](const Value& value) {
      candidate.connector = accept_connector(value, records);
    });
    fields.field("agent", false,
                 [&](const Value& value) { candidate.agent = accept_agent(value, records); });
  }
  fields.field("status", false, [&](const Value& value) {
    const auto status = accept_integer(value);
    if (status != 0 && status != 1) {
      throw FieldRefusal{"\"" + std::to_string(status) + "\" is not a valid choice."};
    }
    candidate.status = status;
  });
  fields.field("remote_status", false, [&](const Value& value) {
    candidate.remote_status = accept_mapping_or_none(value);
  });
}

}  // namespace integrations::embedded_host
