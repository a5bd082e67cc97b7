// Writing a command's output as a recorded result.
#include "integrations/test_host/recording_results.hpp"

namespace integrations::test_host {

Value result_value(const connectors::host::CommandOutput& output) {
  Value value = Value::object();
  value["stdout"] = output.standard_output;
  value["stderr"] = output.error_output;
  value["exit_status"] = output.exit_status;
  return value;
}

}  // namespace integrations::test_host
