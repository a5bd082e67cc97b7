// Writing recorded host-call arguments as Values.
#include "integrations/test_host/recording_arguments.hpp"

#include "integrations/test_host/record_values.hpp"

namespace integrations::test_host {

namespace host = connectors::host;

// Converts each kind of host-call argument into the Value that is written to the call log.
// Overload resolution on the argument's static type picks the form, and argument_list calls these
// functions once for each argument, in call order. Records are written out in full through
// to_value, so an entry shows an argument's state at the time of the call.
Value argument_value(const Value& value) { return value; }
Value argument_value(const std::string& text) { return text; }
// Copied into a string, because the viewed characters may be gone by the time the log is read.
Value argument_value(std::string_view text) { return std::string(text); }
// Text has to arrive as std::string or std::string_view: a plain character pointer converts to
// bool first and would be logged as true.
Value argument_value(bool flag) { return flag; }
Value argument_value(std::int64_t number) { return number; }

Value argument_value(const std::vector<std::string>& texts) { return Value(texts); }

Value argument_value(const host::Agent& agent) { return to_value(agent); }
Value argument_value(const host::Connector& connector) { return to_value(connector); }
Value argument_value(const host::Configuration& configuration) { return to_value(configuration); }
Value argument_value(const host::Operation& operation) { return to_value(operation); }
Value argument_value(const host::ExecuteAction& request) { return to_value(request); }

Value argument_value(const host::Connector* connector) {
  return connector != nullptr ? to_value(*connector) : Value(nullptr);
}

Value argument_value(const host::Configuration* configuration) {
  return configuration != nullptr ? to_value(*configuration) : Value(nullptr);
}

Value argument_value(const std::vector<host::Configuration>& configurations) {
  // Starting from an array makes an empty vector show as [] and not as null.
  Value list = Value::array();
  for (const auto& configuration : configurations) list.push_back(to_value(configuration));
  return list;
}

// Preferred over the optional template in the header, which would write out the whole agent
// record.
Value argument_value(const std::optional<host::Agent>& target) {
  return target.has_value() ? Value(target->agent_id) : Value(nullptr);
}

Value argument_value(const host::AuditRequest& request) {
  Value shown = Value::object();
  shown["passed"] = request.has_value();
  // The order of the tests matters, since the optional must hold a pointer before that pointer is
  // compared. A request passed as null shows "passed" true with a null META; one not passed shows
  // false and null.
  shown["META"] = request.has_value() && *request != nullptr ? (*request)->META : Value(nullptr);
  return shown;
}

Value argument_value(const host::GetConfigurationArgs& args) {
  Value named = Value::object();
  named["conn_id"] = args.conn_id;
  if (args.config_id.has_value()) named["config_id"] = *args.config_id;
  named["decrypt"] = args.decrypt;
  named["config_schema"] = args.config_schema;
  if (args.convert_to_dict.has_value()) named["convert_to_dict"] = *args.convert_to_dict;
  return named;
}

}  // namespace integrations::test_host
