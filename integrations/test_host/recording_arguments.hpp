// How a recorded host call's arguments are written into the call log: each argument becomes one
// Value of the call's argument list. Records go through record_values; a record pointer that may
// be null, an optional value and an optional target agent become none when absent (the target
// agent is named by its agent_id, as everywhere else in the system); an audit request shows
// whether it was passed at all and, when it names a request, that request's META.
#pragma once

#include "integrations/connectors/host/audit.hpp"
#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::test_host {

using connectors::host::Value;

Value argument_value(const Value& value);
Value argument_value(const std::string& text);
Value argument_value(std::string_view text);
Value argument_value(bool flag);
Value argument_value(std::int64_t number);
Value argument_value(const std::vector<std::string>& texts);
Value argument_value(const connectors::host::Agent& agent);
Value argument_value(const connectors::host::Connector& connector);
Value argument_value(const connectors::host::Configuration& configuration);
Value argument_value(const connectors::host::Operation& operation);
Value argument_value(const connectors::host::ExecuteAction& request);
Value argument_value(const connectors::host::Connector* connector);
Value argument_value(const connectors::host::Configuration* configuration);
Value argument_value(const std::vector<connectors::host::Configuration>& configurations);
// The target of a bus message: its agent_id, or none.
Value argument_value(const std::optional<connectors::host::Agent>& target);
// {"passed": whether `request` was passed at all, "META": the request's META or none}.
Value argument_value(const connectors::host::AuditRequest& request);
// The named arguments as a mapping; the ones not passed are left out.
Value argument_value(const connectors::host::GetConfigurationArgs& args);

template <typename Present>
Value argument_value(const std::optional<Present>& optional) {
  return optional.has_value() ? argument_value(*optional) : Value(nullptr);
}

// The argument list of one call.
template <typename... Args>
Value argument_list(const Args&... args) {
  Value list = Value::array();
  (list.push_back(argument_value(args)), ...);
  return list;
}

}  // namespace integrations::test_host
