// ScriptedConnectorCode: connector code whose hooks do what a test or a scenario says. Each hook
// keeps a copy of what it received, in call order, and then either raises the error type and
// text set for it (by the names of test_host::raise_error_by_name) or returns normally:
// verify_health returns the result set for it, an empty mapping until one is set.
// Hook names: "on_add_config", "on_update_config", "on_delete_config", "verify_health".
// Thread-safe.
#pragma once

#include "integrations/connectors/host/connector_code.hpp"
#include "integrations/connectors/host/value.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::test_host {

using connectors::host::Value;

// One hook call: the hook's name and its arguments, copied when it was called.
struct HookCall {
  std::string hook;
  Value arguments = Value::array();
};

class ScriptedConnectorCode final : public connectors::host::ConnectorCode {
 public:
  // The hook returns normally from now on; for verify_health, with `result`. An unknown hook
  // name raises std::invalid_argument.
  void set_result(std::string_view hook, Value result = Value::object());
  // The hook raises from now on. An unknown hook name or error type raises std::invalid_argument.
  void set_error(std::string_view hook, std::string error_type, std::string text);

  std::vector<HookCall> calls() const;
  std::vector<HookCall> calls_of(std::string_view hook) const;

  void on_add_config(const Value& config, const Value& active) override;
  void on_update_config(const Value& old_config, const Value& new_config,
                        const Value& active) override;
  void on_delete_config(const Value& config) override;
  Value verify_health(const Value& config, const Value& active) override;

 private:
  struct Script {
    Value result = Value::object();
    std::optional<std::pair<std::string, std::string>> error;  // type, text
  };

  // Records the call and carries out its script; returns the result to give back.
  Value called(const std::string& hook, Value arguments);

  mutable std::mutex mutex_;
  std::map<std::string, Script, std::less<>> scripts_;
  std::vector<HookCall> calls_;
};

}  // namespace integrations::test_host
