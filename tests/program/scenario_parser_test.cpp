// The scenario reader refuses bad input with one line naming its place, before anything runs.
#include "tools/scenario_parser.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using integrations::tools::parse_scenario;
using integrations::tools::ScenarioError;
using integrations::tools::Value;

// All members point at string literals, which live as long as the program, so a case can be copied
// into the parameter generator without owning any text. The scenario is only a fragment: the
// members that with_records places after the shared records, not a complete JSON object.
struct Refusal {
  // Serves twice: name_of turns it into the test's name, and a failed comparison prints it. Two
  // cases of one suite therefore may not share it.
  const char* what;
  const char* scenario;
  const char* line;
};

// The agents and connector most cases start from.
constexpr const char* kRecords =
    R"("records": {"agents": [{"agent_id": "self-agent", "is_local": true},
                              {"agent_id": "far-agent", "is_local": false}],
                   "connectors": [{"name": "mailer", "version": "1.0.0", "agent": "self-agent"}]})";

// Expects one or more JSON members without outer braces or a leading comma: "calls": [] becomes
// {"records": {...}, "calls": []}. A rest with its own "records" puts that key into the object
// twice. The cases that do so expect complaints about their own entries, which works because the
// later value replaces the shared one.
std::string with_records(const std::string& rest) {
  return std::string("{") + kRecords + ", " + rest + "}";
}

// Reduces a parse to text that can be compared: the message if the scenario is refused, a fixed
// marker if it is accepted. Only ScenarioError is caught, so an exception of another type escapes
// and fails the test instead of passing for a refusal.
std::string refusal_of(const std::string& text) {
  try {
    parse_scenario(Value::parse(text));
  } catch (const ScenarioError& error) {
    return error.what();
  }
  // No case expects this text, so bad input that gets through shows up as a readable mismatch.
  return "(accepted)";
}

// The test's name: its description with every other character turned into "_".
template <typename Case>
std::string name_of(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest takes only letters, digits and underscores in a parameter name and wants it unique
  // within the suite. "unknown top-level key" becomes unknown_top_level_key; two descriptions
  // differing only in punctuation would collide.
  std::string name = info.param.what;
  for (auto& c : name) {
    // The cast matters because isalnum is undefined for negative values other than EOF, which a
    // plain char holds for bytes above 127 where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

// Adds no state; it keeps these fragments in a suite apart from NodesRefusal, whose scenarios are
// already whole.
class ScenarioRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ScenarioRefusal, NamesThePlaceOfTheBadInput) {
  const auto& refusal = GetParam();
  // The shared records go in first so that a case dispatching by agent has an agent to resolve:
  // far-agent is not local there, which is what leads to RemoteOperations.
  EXPECT_EQ(refusal_of(with_records(refusal.scenario)), refusal.line) << refusal.what;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, ScenarioRefusal,
    ::testing::Values(
        Refusal{"no calls", R"("settings": {})", "calls: missing"},
        Refusal{"unknown top-level key", R"("cals": [], "calls": [])",
                "cals: unknown key (expected one of: description, settings, records, "
                "connector_code, platform, folders, uuids, clock, calls)"},
        Refusal{"setting of the wrong kind", R"("settings": {"LW_AGENT": "yes"}, "calls": [])",
                "settings.LW_AGENT: expected true or false, got text"},
        Refusal{"a password key that is no key",
                R"("settings": {"PASSWORD_KEY": "secret"}, "calls": [])",
                "settings.PASSWORD_KEY: expected 64 hexadecimal digits"},
        Refusal{"a setting the program keeps to itself",
                R"("settings": {"DATABASE": "/tmp/x.db"}, "calls": [])",
                "settings.DATABASE: unknown setting (a scenario may set SELF_ID, LW_AGENT, "
                "RELEASE_VERSION, APPLIANCE_PUBLIC_KEY, CONNECTORS_ROOT, PASSWORD_KEY)"},
        Refusal{"unknown class",
                R"("calls": [{"class": "LocalOperations", "operation": "connector_install"}])",
                "calls[0].class: unknown class 'LocalOperations' (classes: SelfOperations, "
                "RemoteOperations, module)"},
        Refusal{"class and agent together",
                R"("calls": [{"class": "module", "agent": "self-agent", "operation": "x"}])",
                "calls[0]: give either class or agent, not both"},
        Refusal{"unknown operation", R"("calls": [{"class": "module", "operation": "get_agent"}])",
                "calls[0].operation: unknown operation 'get_agent' of module (its operations: "
                "get_configuration_obj, get_agent_obj, get_remove_rpm, remove_connector_rpm, "
                "identify_executable_class, brodacast_connector_operation_message)"},
        Refusal{"dispatch to a remote agent picks RemoteOperations",
                R"("calls": [{"agent": "far-agent", "operation": "connector_delete",
                              "arguments": {"data": {}}}])",
                "calls[0].operation: unknown operation 'connector_delete' of RemoteOperations "
                "(its operations: create_connector_config, update_connector_config, "
                "delete_connector_config, connector_health_check, agent_health_check, "
                "execute_connector_action, agent_upgrade, connector_install, "
                "connector_detail_update, connector_detail_delete)"},
        Refusal{"unknown parameter",
                R"("calls": [{"class": "module", "operation": "get_agent_obj",
                              "arguments": {"agent": "self-agent"}}])",
                "calls[0].arguments.agent: unknown parameter of get_agent_obj (its parameters: "
                "agent_id)"},
        Refusal{"missing required parameter",
                R"("calls": [{"class": "SelfOperations", "operation": "connector_detail_delete",
                              "arguments": {"instance": {"id": 1}}}])",
                "calls[0].arguments.remove_rpm: missing (a required parameter of "
                "connector_detail_delete)"},
        Refusal{"request data that is no mapping",
                R"("calls": [{"class": "SelfOperations", "operation": "connector_delete",
                              "arguments": {"data": "mailer"}}])",
                "calls[0].arguments.data: expected a mapping, got text"},
        Refusal{"configuration named by neither key",
                R"("calls": [{"class": "SelfOperations", "operation": "delete_connector_config",
                              "arguments": {"instance": {}}}])",
                "calls[0].arguments.instance: name the configuration by config_id or by pk"},
        Refusal{"connector named by name alone",
                R"("calls": [{"class": "SelfOperations", "operation": "connector_detail_delete",
                              "arguments": {"instance": {"name": "mailer"}, "remove_rpm": true}}])",
                "calls[0].arguments.instance.version: missing"},
        Refusal{"request whose META is no mapping",
                R"("calls": [{"class": "SelfOperations", "operation": "connector_install",
                              "arguments": {"data": {}, "request": {"META": "/api/x"}}}])",
                "calls[0].arguments.request.META: expected a mapping, got text"},
        Refusal{"record field of the wrong kind",
                R"("records": {"connectors": [{"name": "x", "config_count": "3"}]}, "calls": [])",
                "records.connectors[0].config_count: expected an integer"},
        Refusal{"record key out of order",
                R"("records": {"agents": [{"agent_id": "a"}, {"id": 5, "agent_id": "b"}]},
                   "calls": [])",
                "records.agents[1].id: must be 2: records get their keys 1, 2, ... in the order "
                "they are listed"},
        Refusal{"unknown hook",
                R"("connector_code": [{"name": "mailer", "version": "1.0.0",
                                       "hooks": {"on_add": {"error": {"type": "Error", "text": "x"}}}}],
                   "calls": [])",
                "connector_code[0].hooks.on_add: unknown hook (hooks: on_add_config, "
                "on_update_config, on_delete_config, verify_health)"},
        Refusal{"unknown error type",
                R"("connector_code": [{"name": "mailer", "version": "1.0.0",
                                       "hooks": {"on_add_config": {"error": {"type": "Oops", "text": "x"}}}}],
                   "calls": [])",
                "connector_code[0].hooks.on_add_config.error.type: unknown error type 'Oops' "
                "(known: ConnectorError, Connector.DoesNotExist, Configuration.DoesNotExist, "
                "Agent.DoesNotExist, Operation.DoesNotExist, ExecuteAction.DoesNotExist, "
                "Connector.MultipleObjectsReturned, Configuration.MultipleObjectsReturned, "
                "Agent.MultipleObjectsReturned, Operation.MultipleObjectsReturned, "
                "ExecuteAction.MultipleObjectsReturned, ValidationError, DataLayerError, "
                "MissingNameError, CommandStartError, ModuleLoadError, Error)"},
        Refusal{"command without a program",
                R"("platform": {"commands": [{"argv": [], "stdout": "x"}]}, "calls": [])",
                "platform.commands[0].argv: expected at least the program's name"},
        Refusal{"fault on a misspelt host call",
                R"("calls": [{"class": "module", "operation": "get_agent_obj",
                              "arguments": {"agent_id": "x"},
                              "faults": [{"call": "utils.broadcast", "error": {"type": "Error", "text": "x"}}]}])",
                "calls[0].faults[0].call: unknown host call 'utils.broadcast'; a host call is "
                "named \"<facility>.<method>\", the facility one of: runtime, files, commands, "
                "threads, annotations, audit, logger, constants, settings, records, serializers, "
                "utils, rest, views, configuration_serializer, connector_detail_serializer, "
                "execute_action_serializer, configuration_list_serializer, connector_code"},
        Refusal{"UUID not in canonical form", R"("uuids": ["ABC"], "calls": [])",
                "uuids[0]: expected a UUID in canonical form (36 lower-case characters, "
                "8-4-4-4-12)"}),
    name_of<Refusal>);

TEST(ScenarioReader, AcceptsAFullScenarioAndResolvesDispatchByAgent) {
  const auto scenario = parse_scenario(Value::parse(with_records(R"(
    "settings": {"LW_AGENT": true},
    "uuids": ["11111111-2222-4333-8444-555555555555"],
    "clock": [1700000000, 1700000060],
    "platform": {"cluster_decision": [false, true, null],
                 "commands": [{"argv": ["rpm", "-qia"], "stdout": "tarvo-connector-mailer-1.0.0"}],
                 "rest": [{"verb": "DELETE", "error": {"type": "ConnectorError", "text": "gone"}}]},
    "folders": [{"name": "mailer", "version": "1.0.0", "info": {"name": "mailer"}}],
    "calls": [{"agent": "self-agent", "operation": "connector_detail_delete",
               "arguments": {"instance": {"name": "mailer", "version": "1.0.0", "agent": "self-agent"},
                             "remove_rpm": true, "is_rpm_command": false},
               "faults": [{"call": "files.remove_tree", "occurrence": 2,
                           "error": {"type": "Error", "text": "busy"}}]},
              {"agent": null, "operation": "connector_install", "arguments": {"data": {}}}])")));
  ASSERT_EQ(scenario.calls.size(), 2U);
  EXPECT_EQ(scenario.calls[0].class_name, "SelfOperations");
  EXPECT_TRUE(scenario.calls[0].dispatched);
  EXPECT_EQ(scenario.calls[0].arguments,
            Value::parse(R"({"instance":{"name":"mailer","version":"1.0.0","agent":"self-agent"},)"
                         R"("remove_rpm":true,"is_rpm_command":false})"));
  ASSERT_EQ(scenario.calls[0].faults.size(), 1U);
  EXPECT_EQ(scenario.calls[0].faults[0].occurrence, 2);
  EXPECT_EQ(scenario.calls[1].class_name, "SelfOperations");
  EXPECT_EQ(scenario.nodes[0].platform.commands[0].output.standard_output,
            "tarvo-connector-mailer-1.0.0");
  EXPECT_EQ(scenario.nodes[0].records.connectors[0].id, 0) << "keys are left to the store";
}

// A master and one agent, each with its own agents table; `rest` follows the nodes.
std::string two_nodes(const std::string& rest) {
  // Takes the remaining members, normally "calls", without a leading comma, since the text before
  // it already ends in one. The id agent-1 appears in both tables, not local on the master and
  // local on its own node, so the same agent dispatches differently depending on where the call is
  // made. Each SELF_ID is distinct because two nodes may not run the same agent.
  return std::string(R"({"nodes": [
      {"name": "master", "role": "master", "settings": {"SELF_ID": "master-agent"},
       "records": {"agents": [{"agent_id": "master-agent", "is_local": true},
                              {"agent_id": "agent-1", "is_local": false}]}},
      {"name": "agent-1", "role": "agent", "settings": {"SELF_ID": "agent-1"},
       "records": {"agents": [{"agent_id": "agent-1", "is_local": true}]}}], )") +
         rest + "}";
}

// Its scenario is built, so the case owns it.
struct NodesCase {
  // Like line, this stays a pointer because it is given as a literal; the scenario can be the
  // temporary string that two_nodes returns, which a pointer would outlive.
  const char* what;
  std::string scenario;
  const char* line;
};

// Uses whole scenarios because top-level records are refused beside a nodes list, so with_records
// cannot be used for these cases.
class NodesRefusal : public ::testing::TestWithParam<NodesCase> {};

TEST_P(NodesRefusal, NamesThePlaceOfTheBadInput) {
  const auto& refusal = GetParam();
  EXPECT_EQ(refusal_of(refusal.scenario), refusal.line) << refusal.what;
}

// The two masters have different SELF_ID values so that the role is the only conflict. The default
// agent case is the reverse: neither node sets SELF_ID, both fall back to self-agent, and the
// second node is the one refused. Errors inside a node carry its index in front of the usual path,
// as in nodes[0].records.connectors[0].config_count. In the last case the call's own node is valid
// and only the fault's is not, so the two names are checked separately.
INSTANTIATE_TEST_SUITE_P(
    BadInput, NodesRefusal,
    ::testing::Values(
        NodesCase{"a node's records beside the nodes",
                  R"({"nodes": [{"name": "m", "role": "master"}], "records": {}, "calls": []})",
                  "records: unknown key (expected one of: description, nodes, calls)"},
        NodesCase{"no master", R"({"nodes": [{"name": "a", "role": "agent"}], "calls": []})",
                  "nodes: no node has the role master"},
        NodesCase{"two masters",
                  R"({"nodes": [{"name": "m", "role": "master", "settings": {"SELF_ID": "m"}},
                              {"name": "n", "role": "master", "settings": {"SELF_ID": "n"}}],
                    "calls": []})",
                  "nodes[1].role: a second master; m is the master"},
        NodesCase{"an unknown role",
                  R"({"nodes": [{"name": "m", "role": "primary"}], "calls": []})",
                  "nodes[0].role: unknown role 'primary' (roles: master, agent)"},
        NodesCase{"two nodes running the default agent",
                  R"({"nodes": [{"name": "m", "role": "master"}, {"name": "a", "role": "agent"}],
                    "calls": []})",
                  "nodes[1]: node m already runs agent self-agent (give each node its own "
                  "SELF_ID)"},
        NodesCase{"a node's record in its own place",
                  R"({"nodes": [{"name": "m", "role": "master",
                               "records": {"connectors": [{"name": "x", "config_count": "3"}]}}],
                    "calls": []})",
                  "nodes[0].records.connectors[0].config_count: expected an integer"},
        NodesCase{"a call that names no node",
                  two_nodes(R"("calls": [{"class": "module", "operation": "get_agent_obj",
                                        "arguments": {"agent_id": "agent-1"}}])"),
                  "calls[0].node: missing"},
        NodesCase{"a call on a node not declared",
                  two_nodes(R"("calls": [{"node": "agent-2", "class": "module",
                                        "operation": "get_agent_obj",
                                        "arguments": {"agent_id": "agent-1"}}])"),
                  "calls[0].node: unknown node 'agent-2' (nodes: master, agent-1)"},
        NodesCase{"a fault on a node not declared",
                  two_nodes(R"("calls": [{"node": "master", "class": "module",
                                        "operation": "get_agent_obj",
                                        "arguments": {"agent_id": "agent-1"},
                                        "faults": [{"node": "agent", "call": "utils.broadcast_message",
                                                    "error": {"type": "Error", "text": "x"}}]}])"),
                  "calls[0].faults[0].node: unknown node 'agent' (nodes: master, agent-1)"}),
    name_of<NodesCase>);

// The node key is refused as unknown, not ignored, when no nodes are declared. The list of
// expected keys therefore differs from that of a scenario with nodes.
TEST(ScenarioReader, RefusesANodeInASingleNodeScenario) {
  EXPECT_EQ(refusal_of(with_records(R"("calls": [{"node": "master", "class": "module",
                                                  "operation": "get_agent_obj"}])")),
            "calls[0].node: unknown key (expected one of: class, agent, operation, arguments, "
            "faults, platform, note)");
}

// Both calls name agent-1 and the same operation; only the node they are made on differs, so a
// reader that used one agents table for both would give them the same class.
TEST(ScenarioReader, DispatchesEachCallByTheAgentsOfItsOwnNode) {
  const auto scenario = parse_scenario(Value::parse(two_nodes(R"("calls": [
      {"node": "master", "agent": "agent-1", "operation": "agent_health_check",
       "arguments": {"data": {}},
       "faults": [{"node": "agent-1", "call": "utils.broadcast_message",
                   "error": {"type": "Error", "text": "x"}},
                  {"call": "records.first_agent", "error": {"type": "Error", "text": "y"}}]},
      {"node": "agent-1", "agent": "agent-1", "operation": "agent_health_check",
       "arguments": {"data": {}}}])")));
  // Tells a scenario that declared nodes from one read into a single implicit node.
  ASSERT_TRUE(scenario.several_nodes);
  ASSERT_EQ(scenario.nodes.size(), 2U);
  EXPECT_TRUE(scenario.nodes[0].master);
  EXPECT_FALSE(scenario.nodes[1].master);
  ASSERT_EQ(scenario.calls.size(), 2U);
  // Node names are resolved to positions in scenario.nodes: master is 0 and agent-1 is 1. Changing
  // the order in two_nodes changes these numbers.
  EXPECT_EQ(scenario.calls[0].node, 0U);
  EXPECT_EQ(scenario.calls[0].class_name, "RemoteOperations") << "agent-1 is remote to the master";
  ASSERT_EQ(scenario.calls[0].faults.size(), 2U);
  // A fault may be placed on a node other than the one its call runs on: the call is on node 0,
  // this fault on node 1.
  EXPECT_EQ(scenario.calls[0].faults[0].node, 1U);
  EXPECT_EQ(scenario.calls[0].faults[1].node, 0U) << "a fault falls on its call's node by default";
  EXPECT_EQ(scenario.calls[1].node, 1U);
  EXPECT_EQ(scenario.calls[1].class_name, "SelfOperations") << "agent-1 runs on its own node";
}

}  // namespace
