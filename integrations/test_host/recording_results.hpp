// How a recorded host call's result is written into the call log: records as record_values
// renders them (an optional record as none when absent, a list of records as a list), a
// command's output as {"stdout", "stderr", "exit_status"}, an object handed out (a serializer,
// connector code) as true, or none for a null one, since the object's own calls are recorded
// under its kind; anything else as its argument_value.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/test_host/record_values.hpp"
#include "integrations/test_host/recording_arguments.hpp"

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace integrations::test_host {

Value result_value(const connectors::host::CommandOutput& output);

template <typename Result>
Value result_value(const Result& result) {
  return argument_value(result);
}

template <typename Record>
requires(!std::is_same_v<Record, Value>) && requires(const Record& record) { to_value(record); }
Value result_value(const Record& record) { return to_value(record); }

template <typename Record>
Value result_value(const std::optional<Record>& record) {
  return record ? result_value(*record) : Value(nullptr);
}

template <typename Record>
Value result_value(const std::vector<Record>& records) {
  Value list = Value::array();
  for (const auto& record : records) list.push_back(result_value(record));
  return list;
}

template <typename Object>
Value result_value(const std::unique_ptr<Object>& object) {
  return object ? Value(true) : Value(nullptr);
}

template <typename Object>
Value result_value(const std::shared_ptr<Object>& object) {
  return object ? Value(true) : Value(nullptr);
}

}  // namespace integrations::test_host
