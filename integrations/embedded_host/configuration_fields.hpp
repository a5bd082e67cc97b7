// The field rules of a configuration: how each submitted field becomes the record's or is
// refused. The configuration serializer and the master's reading of the copies an agent reports
// both judge by these, so the two accept and refuse the same values.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/field_validation.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

namespace integrations::embedded_host {

// Where the configuration's connector and agent come from.
enum class ConfigurationReferences {
  // From the input: "connector" names a stored connector, "agent" a stored agent or none.
  submitted,
  // From the caller, who sets them after: the input's own (another node's records) are ignored.
  set_by_caller,
};

// Applies the rules to `fields`, writing each accepted field into `candidate`. With `required`,
// config_id (and a submitted connector) must be given.
void apply_configuration_fields(FieldValidation& fields, connectors::host::Configuration& candidate,
                                SqliteRecordStore& records, bool required,
                                ConfigurationReferences references);

}  // namespace integrations::embedded_host
