// Making a scenario's calls one after another and writing down what each one did.
#include "tools/scenario_runner.hpp"

#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_host/payload_bytes.hpp"
#include "integrations/test_host/error_by_name.hpp"
#include "tools/scenario_host.hpp"
#include "tools/scenario_input.hpp"

#include <algorithm>

namespace integrations::tools {

namespace host = connectors::host;

namespace {

Value not_found(const std::string& text) {
  Value answer = Value::object();
  answer["not_found"] = text;
  return answer;
}

Value error_answer(const std::exception& error) {
  Value answer = Value::object();
  answer["error"] = Value::object();
  answer["error"]["type"] = test_host::error_name_of(error);
  answer["error"]["text"] = error.what();
  return answer;
}

// Finds the records the call names, as a host's request handler would before calling; the text
// of the first one that is not stored, or nullopt.
std::optional<std::string> resolve(ScenarioHost& scenario_host, const Operation& operation,
                                   CallArguments& args) {
  auto& store = scenario_host.records();
  for (const auto& parameter : operation.parameters) {
    if (!args.has(parameter.name)) continue;
    const Value& given = args[parameter.name];
    switch (parameter.kind) {
      case ParameterKind::request:
        if (!given.is_null()) args.request = host::HttpRequest{given.at("META")};
        break;
      case ParameterKind::configuration:
        if (given.contains("config_id")) {
          args.configuration = store.first_configuration_with_config_id(given.at("config_id"));
          if (!args.configuration) {
            return "no stored configuration has config_id " + given.at("config_id").dump();
          }
        } else {
          args.configuration = store.configuration_with_pk(given.at("pk").get<std::int64_t>());
          if (!args.configuration) return "no stored configuration has pk " + given.at("pk").dump();
        }
        break;
      case ParameterKind::connector: {
        const auto found = given.contains("id")
                               ? store.connectors_with_id(given.at("id"))
                               : store.connectors_matching(given.at("name"), given.at("version"),
                                                           given.at("agent"));
        if (found.empty()) return "no stored connector matches " + given.dump();
        args.connector = found.front();
        break;
      }
      case ParameterKind::agent:
        if (!given.is_null()) {
          args.agent = store.first_agent(given);
          if (!args.agent) return "no stored agent has agent_id " + given.dump();
        }
        break;
      case ParameterKind::bytes:
        args[parameter.name] =
            Value::binary(embedded_host::bytes_of_base64(given.get<std::string>()));
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

connectors::ExecutableClass target_of(ScenarioHost& scenario_host, const CallScript& call) {
  const auto& module = scenario_host.module();
  if (call.dispatched) {
    std::optional<host::Agent> agent;
    if (!call.agent.is_null()) agent = scenario_host.records().first_agent(call.agent);
    return module.identify_executable_class(agent);
  }
  if (call.class_name == "RemoteOperations") return connectors::RemoteOperations(module);
  return connectors::SelfOperations(module);
}

// The mappings the operation works on in place ("data", and an acknowledgement's "status"), to
// show as the call left them.
std::vector<std::string> mapping_parameters(const Operation& operation) {
  std::vector<std::string> names;
  for (const auto& parameter : operation.parameters) {
    if (parameter.kind == ParameterKind::mapping) names.push_back(parameter.name);
  }
  return names;
}

// Encryption draws a fresh nonce each time, so an encrypted text differs from run to run; the
// transcript says where a value is stored encrypted, not its changing text.
void mask_encrypted(Value& value) {
  if (value.is_string()) {
    if (embedded_host::PasswordCipher::is_encrypted(value.get_ref<const std::string&>())) {
      value = "<encrypted>";
    }
    return;
  }
  if (value.is_structured()) {
    for (auto& item : value) mask_encrypted(item);
  }
}

}  // namespace

Value run_scenario(const Scenario& scenario) {
  ScenarioHost scenario_host(scenario);
  auto& log = scenario_host.log();
  std::vector<PlannedFault> planned;
  struct Made {
    Value entry;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Made> made;

  for (const auto& call : scenario.calls) {
    scenario_host.decide(call.decisions);
    const auto begin = log.calls().size();
    std::vector<PlannedFault> call_faults;
    std::vector<int> counted_before;
    for (const auto& fault : call.faults) {
      // A call's faults count the occurrences within that call, background work included.
      const auto before = static_cast<int>(log.calls_named(fault.call).size());
      PlannedFault global{fault.call, before + fault.occurrence, fault.error};
      log.plan_fault({global.call, global.occurrence, global.error.type, global.error.text});
      call_faults.push_back(global);
      counted_before.push_back(before);
    }

    Value entry = Value::object();
    entry["class"] = call.class_name;
    entry["operation"] = call.operation->name;
    if (call.dispatched) entry["agent"] = call.agent;

    CallArguments args;
    args.given = call.arguments;
    if (auto missing = resolve(scenario_host, *call.operation, args)) {
      entry["answer"] = not_found(*missing);
    } else {
      auto target = target_of(scenario_host, call);
      try {
        entry["answer"] = call.operation->invoke(scenario_host.module(), target, args);
      } catch (const std::exception& error) {
        entry["answer"] = error_answer(error);
      }
      scenario_host.run_background();
    }
    for (const auto& name : mapping_parameters(*call.operation)) entry[name] = args.given[name];

    for (std::size_t i = 0; i < call_faults.size(); ++i) {
      const auto& fault = call_faults[i];
      const auto counted = static_cast<int>(log.calls_named(fault.call).size());
      if (counted < fault.occurrence) {
        // Left planned, it would fire in some later call instead.
        throw ScenarioError(call.place + ".faults[" + std::to_string(i) + "]: the call made " +
                            std::to_string(counted - counted_before[i]) + " " + fault.call +
                            " call(s), so the fault never fired");
      }
    }
    planned.insert(planned.end(), call_faults.begin(), call_faults.end());
    made.push_back({std::move(entry), begin, log.calls().size()});
  }

  const EventWriter writer(scenario_host.event_sources(planned));
  Value calls = Value::array();
  for (auto& one : made) {
    one.entry["events"] = writer.events(one.begin, one.end);
    calls.push_back(std::move(one.entry));
  }
  Value transcript = Value::object();
  transcript["calls"] = std::move(calls);
  transcript["records"] = scenario_host.stored_records();
  transcript["folders"] = scenario_host.folders();
  // Bytes are written as the base64 text the scenario gave them in.
  transcript = embedded_host::with_bytes_as_base64(std::move(transcript));
  mask_encrypted(transcript);
  return transcript;
}

}  // namespace integrations::tools
