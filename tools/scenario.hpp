// A scenario, checked and ready to run: what each node starts from, how its platform and its
// connector code behave, and the calls to make. docs/scenario-format.md describes the JSON form.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/test_host/error_by_name.hpp"
#include "integrations/test_host/scripted_rest_client.hpp"
#include "tools/operation_catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace integrations::tools {

// An error to raise, by its type name (test_host::raise_error_by_name) and text.
using test_host::ScriptedError;

struct Records {
  std::vector<connectors::host::Agent> agents;
  std::vector<connectors::host::Connector> connectors;
  // Password fields still in clear text: they are encrypted when the store is filled.
  std::vector<connectors::host::Configuration> configurations;
  std::vector<connectors::host::Operation> operations;
  std::vector<connectors::host::ExecuteAction> execute_actions;
};

// What one hook of a connector's code does: raise `error`, or return `result` (verify_health).
struct HookScript {
  std::string hook;
  std::optional<Value> result;
  std::optional<ScriptedError> error;
};

struct ConnectorCodeScript {
  std::string name;
  std::string version;
  std::vector<HookScript> hooks;
};

// The answer to every command whose argument list begins with `argv`.
struct CommandScript {
  std::vector<std::string> argv;
  connectors::host::CommandOutput output;
  std::optional<std::string> cannot_start;
};

// The answer to the platform's REST requests that match `target` and `verb` (absent: any).
using RestScript = test_host::ScriptedRestAnswer;

// A connector folder present on the node, with its "info.json" when `info` is given.
struct FolderScript {
  std::string name;
  std::string version;
  std::optional<Value> info;
};

// The platform's decisions: what is_active_primary, get_response_primary and
// check_broadcast_to_cluster answer. Each one given replaces the answer until another is given.
struct DecisionScript {
  std::optional<Value> active_primary;
  std::optional<Value> primary_answer;
  std::optional<Value> cluster_decision;
};

struct PlatformScript {
  DecisionScript decisions;
  std::vector<CommandScript> commands;
  std::vector<RestScript> rest;
};

// The `occurrence`-th host call named `call` on the node `node` (an index into the scenario's
// nodes) within one scenario call raises `error`; the deliveries the call leads to count in.
struct FaultScript {
  std::size_t node = 0;
  std::string call;
  int occurrence = 1;
  ScriptedError error;
};

struct CallScript {
  std::string place;        // "calls[3]", for the account
  std::size_t node = 0;     // the node called, an index into the scenario's nodes
  std::string class_name;   // the class the call is made on, after dispatch
  bool dispatched = false;  // the class comes from identify_executable_class
  Value agent = nullptr;    // the agent dispatched to (its agent_id), when dispatched
  const Operation* operation = nullptr;
  Value arguments = Value::object();  // by parameter name, as the scenario gives them
  std::vector<FaultScript> faults;
  DecisionScript decisions;  // from this call on
  std::string note;
};

// One node: a master or an agent, or the only node of a scenario that declares none.
struct NodeScript {
  std::string name;   // empty for the only node of a single-node scenario
  std::string place;  // where its keys stand in the scenario ("nodes[1]."), for refusals
  bool master = false;
  Value settings = Value::object();
  Records records;
  std::vector<ConnectorCodeScript> connector_code;
  PlatformScript platform;
  std::vector<FolderScript> folders;
  std::vector<std::string> uuids;
  std::vector<std::int64_t> clock;
};

struct Scenario {
  std::string description;
  // Declared with "nodes": the nodes are joined by a network and the transcript shows each
  // node's events and records and the messages that passed between them.
  bool several_nodes = false;
  std::vector<NodeScript> nodes;  // exactly one, unnamed, when several_nodes is false
  std::vector<CallScript> calls;
};

}  // namespace integrations::tools
