// Records as Values and back, so that recorded host calls and the command-line program's
// transcripts show records the way the rest of the system names them. The mapping form and its
// refusals are the records' own (host/record_json.hpp); these names keep the test host's callers
// apart from how that form is reached.
#pragma once

#include "integrations/connectors/host/record_json.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

namespace integrations::test_host {

using connectors::host::Value;
using RecordValueError = connectors::host::RecordValueError;

template <connectors::host::DescribedRecord Record>
Value to_value(const Record& record) {
  return Value(record);
}

inline connectors::host::Agent agent_from_value(const Value& mapping) {
  return mapping.get<connectors::host::Agent>();
}
inline connectors::host::Connector connector_from_value(const Value& mapping) {
  return mapping.get<connectors::host::Connector>();
}
inline connectors::host::Configuration configuration_from_value(const Value& mapping) {
  return mapping.get<connectors::host::Configuration>();
}
inline connectors::host::Operation operation_from_value(const Value& mapping) {
  return mapping.get<connectors::host::Operation>();
}
inline connectors::host::ExecuteAction execute_action_from_value(const Value& mapping) {
  return mapping.get<connectors::host::ExecuteAction>();
}

}  // namespace integrations::test_host
