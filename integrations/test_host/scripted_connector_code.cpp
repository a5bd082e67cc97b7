// Carrying out the hook scripts.
#include "integrations/test_host/scripted_connector_code.hpp"

#include "integrations/test_host/error_by_name.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace integrations::test_host {

namespace {

// Plays back one script per hook name and records what each hook was given. Setting a script
// checks the name against this list and then replaces the old script. The four overrides pack
// their arguments into an array and go through called(), which records the call first and then
// raises or returns. Scripts and recorded calls share one mutex, so a test may rescript or read
// while hooks run on other threads.
constexpr std::array<std::string_view, 4> kHooks{"on_add_config", "on_update_config",
                                                 "on_delete_config", "verify_health"};

std::string known_hook(std::string_view hook) {
  if (std::find(kHooks.begin(), kHooks.end(), hook) == kHooks.end()) {
    throw std::invalid_argument("unknown connector hook '" + std::string(hook) + "'");
  }
  return std::string(hook);
}

}  // namespace

void ScriptedConnectorCode::set_result(std::string_view hook, Value result) {
  auto name = known_hook(hook);
  std::lock_guard lock(mutex_);
  // Replaces the whole script, so an error set earlier for this hook is cleared too.
  scripts_[name] = Script{std::move(result), std::nullopt};
}

void ScriptedConnectorCode::set_error(std::string_view hook, std::string error_type,
                                      std::string text) {
  auto name = known_hook(hook);
  // Checked here so that a misspelt type fails where it is set and not later, inside the hook.
  if (!test_host::is_known_error_name(error_type)) {
    throw std::invalid_argument("unknown error type '" + error_type + "'");
  }
  std::lock_guard lock(mutex_);
  scripts_[name] = Script{Value::object(), std::make_pair(std::move(error_type), std::move(text))};
}

std::vector<HookCall> ScriptedConnectorCode::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<HookCall> ScriptedConnectorCode::calls_of(std::string_view hook) const {
  std::lock_guard lock(mutex_);
  std::vector<HookCall> matching;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
               [&](const HookCall& call) { return call.hook == hook; });
  return matching;
}

Value ScriptedConnectorCode::called(const std::string& hook, Value arguments) {
  Script script;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the script is carried out, so a hook that raises still shows up in calls().
    calls_.push_back(HookCall{hook, std::move(arguments)});
    auto found = scripts_.find(hook);
    // Copied so that the mutex is free again before anything is raised. A hook without a script
    // keeps the default: no error, an empty mapping.
    if (found != scripts_.end()) script = found->second;
  }
  if (script.error.has_value()) {
    test_host::raise_error_by_name(script.error->first, script.error->second);
  }
  return script.result;
}

void ScriptedConnectorCode::on_add_config(const Value& config, const Value& active) {
  // The returned value is dropped, so a result set for this hook only clears its error.
  called("on_add_config", Value::array({config, active}));
}

void ScriptedConnectorCode::on_update_config(const Value& old_config, const Value& new_config,
                                             const Value& active) {
  called("on_update_config", Value::array({old_config, new_config, active}));
}

void ScriptedConnectorCode::on_delete_config(const Value& config) {
  called("on_delete_config", Value::array({config}));
}

Value ScriptedConnectorCode::verify_health(const Value& config, const Value& active) {
  return called("verify_health", Value::array({config, active}));
}

}  // namespace integrations::test_host
