// Records as Values and back: each record type becomes a mapping of its fields (the Configuration's
// `is_default` under its system name "default"), so that recorded host calls and the command-line
// program's transcripts show records the way the rest of the system names them.
//
// Reading a mapping back starts from a default record and takes every field the mapping holds; a
// field of the wrong kind, or a key that is no field of the record, raises RecordValueError whose
// text begins with the field's name ("config_count: expected an integer"), so that a caller can
// put the place of the mapping in front of it.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <stdexcept>

namespace integrations::test_host {

using connectors::host::Value;

class RecordValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

Value to_value(const connectors::host::Agent& agent);
Value to_value(const connectors::host::Connector& connector);
Value to_value(const connectors::host::Configuration& configuration);
Value to_value(const connectors::host::Operation& operation);
Value to_value(const connectors::host::ExecuteAction& request);

connectors::host::Agent agent_from_value(const Value& mapping);
connectors::host::Connector connector_from_value(const Value& mapping);
connectors::host::Configuration configuration_from_value(const Value& mapping);
connectors::host::Operation operation_from_value(const Value& mapping);
connectors::host::ExecuteAction execute_action_from_value(const Value& mapping);

}  // namespace integrations::test_host
