// Making a scenario's calls one after another and writing down what each one did: on its one
// node, or on the nodes of a network, where each call is followed by the deliveries it leads to.
#include "tools/scenario_runner.hpp"

#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_host/payload_bytes.hpp"
#include "integrations/embedded_node/node_network.hpp"
#include "integrations/test_host/error_by_name.hpp"
#include "tools/scenario_host.hpp"
#include "tools/scenario_input.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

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

// Bytes are written as the base64 text the scenario gave them in, and no encrypted text shows.
Value finished(Value transcript) {
  transcript = embedded_host::with_bytes_as_base64(std::move(transcript));
  mask_encrypted(transcript);
  return transcript;
}

// Makes the call on its node and gives its transcript entry, without the events; its background
// work is left to the caller.
Value make_call(ScenarioHost& scenario_host, const CallScript& call) {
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
  }
  for (const auto& name : mapping_parameters(*call.operation)) entry[name] = args.given[name];
  return entry;
}

// The faults of one call, planned in the call logs of their nodes: each counts the occurrences
// on its node from the call's start, background work and deliveries included.
class CallFaults {
 public:
  CallFaults(const CallScript& call, std::vector<std::unique_ptr<ScenarioHost>>& hosts)
      : call_(call), hosts_(hosts) {
    for (const auto& fault : call.faults) {
      auto& log = hosts[fault.node]->log();
      const auto before = static_cast<int>(log.calls_named(fault.call).size());
      PlannedFault global{fault.call, before + fault.occurrence, fault.error};
      log.plan_fault({global.call, global.occurrence, global.error.type, global.error.text});
      planned_.push_back(global);
      counted_before_.push_back(before);
    }
  }

  // Refuses a fault that never fired, since, left planned, it would fire in some later call
  // instead; otherwise adds each fault to what its node's events are written from.
  void settle(std::vector<std::vector<PlannedFault>>& planned_per_node, bool name_nodes) const {
    for (std::size_t i = 0; i < planned_.size(); ++i) {
      const auto& fault = planned_[i];
      const auto node = call_.faults[i].node;
      const auto counted = static_cast<int>(hosts_[node]->log().calls_named(fault.call).size());
      if (counted < fault.occurrence) {
        const std::string where = name_nodes ? " on node " + hosts_[node]->name() : "";
        throw ScenarioError(call_.place + ".faults[" + std::to_string(i) + "]: the call made " +
                            std::to_string(counted - counted_before_[i]) + " " + fault.call +
                            " call(s)" + where + ", so the fault never fired");
      }
      planned_per_node[node].push_back(fault);
    }
  }

 private:
  const CallScript& call_;
  std::vector<std::unique_ptr<ScenarioHost>>& hosts_;
  std::vector<PlannedFault> planned_;
  std::vector<int> counted_before_;
};

// A stretch of every node's call log: [begin[i], end[i]) for node i.
struct LogWindow {
  std::vector<std::size_t> begin;
  std::vector<std::size_t> end;
};

std::vector<std::size_t> log_sizes(const std::vector<std::unique_ptr<ScenarioHost>>& hosts) {
  std::vector<std::size_t> sizes;
  for (const auto& one : hosts) sizes.push_back(one->log().calls().size());
  return sizes;
}

// One message that passed between nodes, and what the nodes did while it was delivered: the
// receiver's work and the background work it started, or the sender's word that it was dropped.
struct Delivery {
  embedded_node::PassedMessage message;
  LogWindow window;
};

struct MadeCall {
  Value entry;
  std::size_t node;
  std::size_t begin;
  std::size_t end;
  std::vector<Delivery> deliveries;
};

Value one_node_transcript(const Scenario& scenario) {
  std::vector<std::unique_ptr<ScenarioHost>> hosts;
  hosts.push_back(std::make_unique<ScenarioHost>(scenario.nodes.front()));
  ScenarioHost& scenario_host = *hosts.front();
  std::vector<std::vector<PlannedFault>> planned(1);
  std::vector<MadeCall> made;

  for (const auto& call : scenario.calls) {
    scenario_host.decide(call.decisions);
    const auto begin = scenario_host.log().calls().size();
    const CallFaults faults(call, hosts);
    Value entry = make_call(scenario_host, call);
    scenario_host.run_background();
    faults.settle(planned, false);
    made.push_back({std::move(entry), 0, begin, scenario_host.log().calls().size(), {}});
  }

  const EventWriter writer(scenario_host.event_sources(planned.front()));
  Value calls = Value::array();
  for (auto& one : made) {
    one.entry["events"] = writer.events(one.begin, one.end);
    calls.push_back(std::move(one.entry));
  }
  Value transcript = Value::object();
  transcript["calls"] = std::move(calls);
  transcript["records"] = scenario_host.stored_records();
  transcript["folders"] = scenario_host.folders();
  return transcript;
}

Value delivery_value(const Delivery& delivery, const std::vector<EventWriter>& writers,
                     const std::vector<std::unique_ptr<ScenarioHost>>& hosts) {
  const auto& message = delivery.message;
  Value one = Value::object();
  one["from"] = message.from;
  one["to"] = message.delivered ? Value(message.to) : Value(nullptr);
  one["name"] = message.name;
  one["method"] = message.method;
  one["verb"] = message.verb;
  one["payload"] = message.payload;
  if (message.failure) one["failure"] = *message.failure;
  Value events = Value::object();
  for (std::size_t node = 0; node < hosts.size(); ++node) {
    Value list = writers[node].events(delivery.window.begin[node], delivery.window.end[node]);
    if (!list.empty()) events[hosts[node]->name()] = std::move(list);
  }
  one["events"] = std::move(events);
  return one;
}

// A random password key for the run, as 64 hexadecimal digits.
std::string random_password_key() {
  std::random_device source;
  std::string key;
  for (int i = 0; i < 64; ++i) key += "0123456789abcdef"[source() % 16];
  return key;
}

Value network_transcript(const Scenario& scenario) {
  // The nodes of one cluster share the password key: those that name none share one of the run.
  const std::string shared_key = random_password_key();
  // Declared before the network, which refers to the nodes, so that they outlive it.
  std::vector<std::unique_ptr<ScenarioHost>> hosts;
  embedded_node::NodeNetwork network;
  for (NodeScript node : scenario.nodes) {
    if (!node.settings.contains("PASSWORD_KEY")) node.settings["PASSWORD_KEY"] = shared_key;
    hosts.push_back(std::make_unique<ScenarioHost>(node));
    network.attach_node(
        node.name, node.master ? embedded_node::NodeRole::master : embedded_node::NodeRole::agent,
        hosts.back()->node());
  }
  std::vector<std::vector<PlannedFault>> planned(hosts.size());
  std::vector<MadeCall> made;
  std::vector<std::vector<std::size_t>> marks;  // every node's log size as each delivery begins
  network.set_delivery_observer([&] { marks.push_back(log_sizes(hosts)); });
  std::vector<embedded_node::PassedMessage> passed;  // those of the current call
  network.set_passed_observer(
      [&](const embedded_node::PassedMessage& message) { passed.push_back(message); });

  for (const auto& call : scenario.calls) {
    ScenarioHost& called = *hosts[call.node];
    called.decide(call.decisions);
    const auto begin = called.log().calls().size();
    const CallFaults faults(call, hosts);
    Value entry = make_call(called, call);
    called.run_background();

    passed.clear();
    marks.clear();
    network.deliver_pending();
    marks.push_back(log_sizes(hosts));
    faults.settle(planned, true);

    MadeCall one{std::move(entry), call.node, begin, marks.front()[call.node], {}};
    for (std::size_t k = 0; k < passed.size(); ++k) {
      one.deliveries.push_back({std::move(passed[k]), {marks[k], marks[k + 1]}});
    }
    made.push_back(std::move(one));
  }

  std::vector<EventWriter> writers;
  for (std::size_t node = 0; node < hosts.size(); ++node) {
    writers.emplace_back(hosts[node]->event_sources(planned[node]));
  }
  Value calls = Value::array();
  for (auto& one : made) {
    Value entry = Value::object();
    entry["node"] = hosts[one.node]->name();
    for (auto& [key, value] : one.entry.items()) entry[key] = std::move(value);
    entry["events"] = writers[one.node].events(one.begin, one.end);
    Value deliveries = Value::array();
    for (const auto& delivery : one.deliveries) {
      deliveries.push_back(delivery_value(delivery, writers, hosts));
    }
    entry["deliveries"] = std::move(deliveries);
    calls.push_back(std::move(entry));
  }
  Value nodes = Value::object();
  for (const auto& one : hosts) {
    Value node = Value::object();
    node["records"] = one->stored_records();
    node["folders"] = one->folders();
    nodes[one->name()] = std::move(node);
  }
  Value transcript = Value::object();
  transcript["calls"] = std::move(calls);
  transcript["nodes"] = std::move(nodes);
  return transcript;
}

}  // namespace

Value run_scenario(const Scenario& scenario) {
  return finished(scenario.several_nodes ? network_transcript(scenario)
                                         : one_node_transcript(scenario));
}

}  // namespace integrations::tools
