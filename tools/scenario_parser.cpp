// Checking a scenario part by part; every refusal names its place.
#include "tools/scenario_parser.hpp"

#include "integrations/embedded_host/payload_bytes.hpp"
#include "integrations/test_host/error_by_name.hpp"
#include "integrations/test_host/host_call_names.hpp"
#include "integrations/test_host/record_values.hpp"
#include "tools/json_input_limits.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace integrations::tools {

namespace host = connectors::host;

namespace {

// --- Small shared readers

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

ScriptedError scripted_error(const Input& input) {
  input.mapping().only_keys({"type", "text"});
  ScriptedError scripted{input.at("type").text(), input.at("text").text()};
  if (!test_host::is_known_error_name(scripted.type)) {
    input.at("type").fail("unknown error type '" + scripted.type +
                          "' (known: " + joined(test_host::error_names()) + ")");
  }
  return scripted;
}

// Passes when neither key is given; a caller that needs one of the two has to check that itself,
// as parse_connector_code does and parse_rest does not. The refusal carries the place of the
// enclosing mapping, not of either key.
void refuse_both(const Input& input, std::string_view one, std::string_view other) {
  if (input.find(one) && input.find(other)) {
    input.fail("give either " + std::string(one) + " or " + std::string(other) + ", not both");
  }
}

// --- Settings

void check_settings(const Input& input) {
  // Only checks: the caller keeps the raw mapping. Names are matched branch by branch instead of
  // through only_keys, so a new setting needs its own branch here as well as a mention in the
  // refusal text below.
  for (const auto& [name, entry] : input.mapping().entries()) {
    if (name == "LW_AGENT") {
      // The result is dropped; the reader is called because it refuses a value of another kind.
      // The text() call for the plain settings below works the same way.
      entry.flag();
    } else if (name == "PASSWORD_KEY") {
      const auto key = entry.text();
      // Upper and lower case both pass. The lambda takes unsigned char because isxdigit is
      // undefined for the negative values a plain char can hold.
      if (key.size() != 64 || !std::all_of(key.begin(), key.end(),
                                           [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        entry.fail("expected 64 hexadecimal digits");
      }
    } else if (name == "SELF_ID" || name == "RELEASE_VERSION" || name == "APPLIANCE_PUBLIC_KEY" ||
               name == "CONNECTORS_ROOT") {
      entry.text();
    } else {
      entry.fail(
          "unknown setting (a scenario may set SELF_ID, LW_AGENT, RELEASE_VERSION, "
          "APPLIANCE_PUBLIC_KEY, CONNECTORS_ROOT, PASSWORD_KEY)");
    }
  }
}

// --- Records

// Reads one record with the test host's record reader, putting the place in front of its text.
template <typename Read>
auto read_record(const Input& input, Read read) {
  // Refuses a non-mapping through Input first, so the reader is never handed one.
  input.mapping();
  try {
    return read(input.value());
  } catch (const test_host::RecordValueError& error) {
    // The reader knows the field but not where the record stands, so its text is joined to the
    // place with a dot. Exceptions of other types pass through unchanged.
    throw ScenarioError(input.place() + "." + error.what());
  }
}

// Records are numbered 1, 2, ... in the order listed; a key given must be that number.
void check_key(const Input& record, std::string_view key, std::size_t index) {
  // A missing key is accepted. The index counts from 0 and keys from 1, so the third record (index
  // 2) may leave its key out or give 3; a 2 there is refused.
  auto given = record.find(key);
  if (given && given->integer() != static_cast<std::int64_t>(index + 1)) {
    given->fail("must be " + std::to_string(index + 1) +
                ": records get their keys 1, 2, ... in the order they are listed");
  }
}

Records parse_records(const Input& input) {
  input.mapping().only_keys(
      {"agents", "connectors", "configurations", "operations", "execute_actions"});
  Records records;
  // A generic lambda, since each list has its own reader and record type. The name of the key is
  // passed too, because configurations are numbered by "pk" and the others by "id". An absent list
  // leaves its vector empty.
  auto each = [&](std::string_view list, std::string_view key, auto read, auto& into) {
    auto found = input.find(list);
    if (!found) return;
    std::size_t index = 0;
    for (const auto& item : found->items()) {
      // The record is read before its key is checked, so a malformed record is refused for its
      // content first.
      into.push_back(read_record(item, read));
      check_key(item, key, index++);
    }
  };
  each("agents", "id", test_host::agent_from_value, records.agents);
  each("connectors", "id", test_host::connector_from_value, records.connectors);
  each("configurations", "pk", test_host::configuration_from_value, records.configurations);
  each("operations", "id", test_host::operation_from_value, records.operations);
  each("execute_actions", "id", test_host::execute_action_from_value, records.execute_actions);
  // The written keys have done their work once checked against the list position. Zeroing them
  // makes a record that spelled out its key the same as one that left it out; the order in the
  // vector is what still carries the number.
  for (auto& agent : records.agents) agent.id = 0;
  for (auto& connector : records.connectors) connector.id = 0;
  for (auto& configuration : records.configurations) configuration.pk = 0;
  for (auto& operation : records.operations) operation.id = 0;
  for (auto& request : records.execute_actions) request.id = 0;
  return records;
}

// --- Connector code

std::vector<ConnectorCodeScript> parse_connector_code(const Input& input) {
  std::vector<ConnectorCodeScript> scripts;
  for (const auto& item : input.items()) {
    item.mapping().only_keys({"name", "version", "hooks"});
    ConnectorCodeScript script{item.at("name").text(), item.at("version").text(), {}};
    // Name and version are compared together, so two versions of one connector may each have a
    // script. The later of two equal ones is refused, at its own place.
    for (const auto& earlier : scripts) {
      if (earlier.name == script.name && earlier.version == script.version) {
        item.fail("a second script for connector " + script.name + " " + script.version);
      }
    }
    // A script without "hooks" is accepted and simply has an empty hook list.
    if (auto hooks = item.find("hooks")) {
      for (const auto& [hook, entry] : hooks->entries()) {
        if (hook != "on_add_config" && hook != "on_update_config" && hook != "on_delete_config" &&
            hook != "verify_health") {
          entry.fail(
              "unknown hook (hooks: on_add_config, on_update_config, on_delete_config, "
              "verify_health)");
        }
        entry.mapping().only_keys({"result", "error"});
        // Exactly one of the two must be given: this refuses both, and the last branch below
        // refuses neither.
        refuse_both(entry, "result", "error");
        HookScript hook_script{hook, std::nullopt, std::nullopt};
        if (auto result = entry.find("result")) {
          // The three configuration hooks can therefore be scripted only to raise an error. The
          // refusal points at "result", not at the hook.
          if (hook != "verify_health") result->fail("only verify_health returns a result");
          hook_script.result = result->value();
        } else if (auto error = entry.find("error")) {
          hook_script.error = scripted_error(*error);
        } else {
          entry.fail("give the hook's result or its error");
        }
        script.hooks.push_back(std::move(hook_script));
      }
    }
    scripts.push_back(std::move(script));
  }
  return scripts;
}

// --- Platform answers

CommandScript parse_command(const Input& input) {
  input.mapping().only_keys({"argv", "stdout", "stderr", "exit_status", "cannot_start"});
  CommandScript script;
  script.argv = input.at("argv").texts();
  // The list itself may be well formed and still be empty, which would leave no program name.
  if (script.argv.empty()) input.at("argv").fail("expected at least the program's name");
  // A command that cannot start excludes the three output keys, even when they hold empty text.
  // Returning early leaves the output as CommandScript sets it up.
  if (auto reason = input.find("cannot_start")) {
    for (auto key : {"stdout", "stderr", "exit_status"}) {
      if (auto other = input.find(key)) other->fail("a command that cannot start has no output");
    }
    script.cannot_start = reason->text();
    return script;
  }
  // Each output key is optional; one that is absent leaves the default of CommandScript in place.
  if (auto out = input.find("stdout")) script.output.standard_output = out->text();
  if (auto err = input.find("stderr")) script.output.error_output = err->text();
  if (auto status = input.find("exit_status")) {
    script.output.exit_status = static_cast<int>(status->integer());
  }
  return script;
}

RestScript parse_rest(const Input& input) {
  input.mapping().only_keys({"target", "verb", "result", "error"});
  // Unlike a hook, a rest entry may leave out both "result" and "error"; only giving the two
  // together is refused.
  refuse_both(input, "result", "error");
  RestScript script;
  if (auto target = input.find("target")) script.target = target->value();
  if (auto verb = input.find("verb")) script.verb = verb->text();
  if (auto result = input.find("result")) script.result = result->value();
  if (auto error = input.find("error")) script.error = scripted_error(*error);
  return script;
}

DecisionScript parse_decisions(const Input& input) {
  // Shared by a node's "platform" and a call's "platform", which allow different keys. It
  // therefore checks no key names, and each caller runs only_keys first. The primary answer may be
  // of any kind, while the other two must be lists.
  DecisionScript decisions;
  if (auto found = input.find("active_primary")) decisions.active_primary = found->list().value();
  if (auto found = input.find("primary_answer")) decisions.primary_answer = found->value();
  if (auto found = input.find("cluster_decision")) {
    decisions.cluster_decision = found->list().value();
  }
  return decisions;
}

PlatformScript parse_platform(const Input& input) {
  // The three decision keys stand beside "commands" and "rest" in one mapping, so parse_decisions
  // below reads from this same input and ignores the last two.
  input.mapping().only_keys(
      {"active_primary", "primary_answer", "cluster_decision", "commands", "rest"});
  PlatformScript platform;
  platform.decisions = parse_decisions(input);
  if (auto found = input.find("commands")) {
    for (const auto& item : found->items()) platform.commands.push_back(parse_command(item));
  }
  if (auto found = input.find("rest")) {
    for (const auto& item : found->items()) platform.rest.push_back(parse_rest(item));
  }
  return platform;
}

std::vector<FolderScript> parse_folders(const Input& input) {
  std::vector<FolderScript> folders;
  for (const auto& item : input.items()) {
    item.mapping().only_keys({"name", "version", "info"});
    // Name and version are required; "info" is optional and kept as given, whatever its kind.
    FolderScript folder{item.at("name").text(), item.at("version").text(), std::nullopt};
    if (auto info = item.find("info")) folder.info = info->value();
    folders.push_back(std::move(folder));
  }
  return folders;
}

bool is_canonical_uuid(const std::string& text) {
  // With the length fixed first, the dash positions follow from the groups 8-4-4-4-12: index 8,
  // then 8+1+4 = 13, 18 and 23, leaving 24 to 35 for the last twelve digits.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    // A dash position must hold a dash, and any other position a digit or a to f. Upper-case
    // digits are refused, and so is a dash in the wrong spot.
    if (dash ? c != '-'
             : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// --- Calls

// The class a host handler gets from identify_executable_class for this agent: the same rule,
// applied to the agents the scenario starts from (no operation adds or changes an agent).
std::string dispatched_class(const Input& agent, const Records& records) {
  // The result serves to look up the operation while parsing. The runner asks
  // identify_executable_class again for the real target, so the two must agree, or an operation of
  // one class would be invoked on a target of the other.
  if (agent.value().is_null()) return "SelfOperations";
  const auto agent_id = agent.text();
  // The first record with this agent_id decides, in listed order. An agent that is not among the
  // records falls through to SelfOperations, as null does.
  for (const auto& known : records.agents) {
    if (known.agent_id == agent_id) return known.is_local ? "SelfOperations" : "RemoteOperations";
  }
  return "SelfOperations";
}

void check_configuration_reference(const Input& input) {
  input.mapping().only_keys({"config_id", "pk"});
  refuse_both(input, "config_id", "pk");
  // The runner looks for config_id and otherwise reads pk without a further check, so one of them
  // has to be present here.
  if (auto config_id = input.find("config_id")) {
    config_id->text();
  } else if (auto pk = input.find("pk")) {
    pk->integer();
  } else {
    input.fail("name the configuration by config_id or by pk");
  }
}

void check_connector_reference(const Input& input) {
  input.mapping().only_keys({"id", "name", "version", "agent"});
  // Two forms are accepted: id alone, or name, version and agent together. The runner picks by
  // whether id is present, so a mixture is refused instead of having its other keys ignored.
  if (auto id = input.find("id")) {
    for (auto key : {"name", "version", "agent"}) {
      if (auto other = input.find(key)) other->fail("name the connector by id alone");
    }
    id->integer();
    return;
  }
  if (!input.find("name")) input.fail("name the connector by id or by name, version and agent");
  input.at("name").text();
  input.at("version").text();
  // The agent may be null but may not be left out: at() refuses a missing key, and the runner
  // reads this one whenever there is no id.
  auto agent = input.at("agent");
  if (!agent.value().is_null()) agent.text();
}

void check_argument(const Input& input, ParameterKind kind) {
  switch (kind) {
    case ParameterKind::mapping:
      input.mapping();
      break;
    case ParameterKind::request:
      // Null stands for a call without a request. Otherwise META must be there, because the runner
      // builds the request from it.
      if (input.value().is_null()) break;
      input.mapping().only_keys({"META"});
      input.at("META").mapping();
      break;
    case ParameterKind::configuration:
      check_configuration_reference(input);
      break;
    case ParameterKind::connector:
      check_connector_reference(input);
      break;
    case ParameterKind::agent:
      if (!input.value().is_null()) input.text();
      break;
    case ParameterKind::flag:
      input.flag();
      break;
    case ParameterKind::text:
      input.text();
      break;
    case ParameterKind::bytes:
      // The decoded bytes are thrown away; this is a trial run that gives a bad text its place.
      // The stored argument stays base64, and the runner decodes it just before the call. A value
      // that is not text raises ScenarioError, which is no invalid_argument and so keeps its own
      // message.
      try {
        embedded_host::bytes_of_base64(input.text());
      } catch (const std::invalid_argument&) {
        input.fail("expected base64 text");
      }
      break;
    // Any kind is accepted here, null included.
    case ParameterKind::value:
      break;
  }
}

Value parse_arguments(const Input& call, const Operation& operation) {
  // Takes the whole call, not its "arguments", so that the required parameters are still enforced
  // when that key is absent.
  Value arguments = Value::object();
  auto given = call.find("arguments");
  if (given) {
    for (const auto& [given_name, entry] : given->entries()) {
      // Clang 14 cannot capture a structured binding in a lambda.
      const std::string& name = given_name;
      auto parameter = std::find_if(operation.parameters.begin(), operation.parameters.end(),
                                    [&](const Parameter& p) { return p.name == name; });
      if (parameter == operation.parameters.end()) {
        std::vector<std::string> names;
        for (const auto& p : operation.parameters) names.push_back(p.name);
        entry.fail("unknown parameter of " + operation.name + " (its parameters: " + joined(names) +
                   ")");
      }
      // Checked first, then stored unconverted; resolve in the runner turns references into
      // records later.
      check_argument(entry, parameter->kind);
      arguments[name] = entry.value();
    }
  }
  for (const auto& parameter : operation.parameters) {
    // Presence is what counts: an explicit null satisfies a required parameter if check_argument
    // let it through for that kind.
    if (parameter.required && !arguments.contains(parameter.name)) {
      // The place is put together by hand because a missing argument has no Input to fail on, and
      // "arguments" itself may be absent. The result reads like "calls[2].arguments.data: missing
      // ...".
      const std::string place = call.place() + ".arguments";
      throw ScenarioError(place + "." + parameter.name + ": missing (a required parameter of " +
                          operation.name + ")");
    }
  }
  return arguments;
}

// The index of the node named by `input`, one of `nodes`.
std::size_t node_index(const Input& input, const std::vector<NodeScript>& nodes) {
  const auto name = input.text();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].name == name) return i;
  }
  // Reached only when no name matched. fail() does not return, which is why no value follows it.
  std::vector<std::string> names;
  for (const auto& node : nodes) names.push_back(node.name);
  input.fail("unknown node '" + name + "' (nodes: " + joined(names) + ")");
}

std::vector<FaultScript> parse_faults(const Input& input, const Scenario& scenario,
                                      std::size_t call_node) {
  std::vector<FaultScript> faults;
  for (const auto& item : input.items()) {
    // "node" is allowed only where there are several nodes to choose from.
    if (scenario.several_nodes) {
      item.mapping().only_keys({"node", "call", "occurrence", "error"});
    } else {
      item.mapping().only_keys({"call", "occurrence", "error"});
    }
    FaultScript fault;
    // A fault lies on the node of its call unless it names another, which is useful when a
    // delivery makes a different node work.
    fault.node = call_node;
    if (auto node = item.find("node")) fault.node = node_index(*node, scenario.nodes);
    fault.call = item.at("call").text();
    if (!test_host::is_known_host_call(fault.call)) {
      item.at("call").fail("unknown host call '" + fault.call + "'; " +
                           test_host::host_call_name_hint());
    }
    if (auto occurrence = item.find("occurrence")) {
      // The upper limit of 1000000 is checked on the 64-bit number, before the cast to int below
      // could narrow it. An absent occurrence keeps the default of FaultScript.
      const auto number = occurrence->integer();
      if (number < 1 || number > 1000000) occurrence->fail("expected a count from 1");
      fault.occurrence = static_cast<int>(number);
    }
    fault.error = scripted_error(item.at("error"));
    // The listed order has to be kept: the runner names a fault that never fired by its index in
    // this vector.
    faults.push_back(std::move(fault));
  }
  return faults;
}

CallScript parse_call(const Input& input, const Scenario& scenario) {
  // The steps below build on each other: the node gives the records, the records give the class
  // for an agent, the class gives the operation, and the operation gives the parameters to check
  // against.
  if (scenario.several_nodes) {
    input.mapping().only_keys(
        {"node", "class", "agent", "operation", "arguments", "faults", "platform", "note"});
  } else {
    input.mapping().only_keys(
        {"class", "agent", "operation", "arguments", "faults", "platform", "note"});
  }
  refuse_both(input, "class", "agent");
  CallScript call;
  // Kept for the runner, which can find only after making the call that a fault did not fire and
  // then needs this place for its refusal.
  call.place = input.place();
  // With a single node the key is not allowed, and the default index has to point at that one
  // node.
  if (scenario.several_nodes) call.node = node_index(input.at("node"), scenario.nodes);
  const Records& records = scenario.nodes[call.node].records;
  if (auto class_name = input.find("class")) {
    call.class_name = class_name->text();
    if (!is_known_class(call.class_name)) {
      class_name->fail("unknown class '" + call.class_name +
                       "' (classes: SelfOperations, RemoteOperations, module)");
    }
  } else if (auto agent = input.find("agent")) {
    // The class is settled now to find the operation, but the agent is kept as written, so the
    // runner can look it up in the store at the time of the call.
    call.class_name = dispatched_class(*agent, records);
    call.dispatched = true;
    call.agent = agent->value();
  } else {
    input.fail("give the class to call on, or the agent to dispatch to");
  }
  auto operation_name = input.at("operation");
  call.operation = find_operation(call.class_name, operation_name.text());
  // The runner dereferences this pointer without a test, so a null must not get past here.
  if (call.operation == nullptr) {
    const auto known = operation_names(call.class_name);
    operation_name.fail("unknown operation '" + operation_name.text() + "' of " + call.class_name +
                        (known.empty() ? std::string(" (it has no operations in this build)")
                                       : " (its operations: " + joined(known) + ")"));
  }
  // Refuses another kind before parse_arguments walks the entries.
  if (auto arguments = input.find("arguments")) arguments->mapping();
  call.arguments = parse_arguments(input, *call.operation);
  if (auto faults = input.find("faults")) call.faults = parse_faults(*faults, scenario, call.node);
  if (auto platform = input.find("platform")) {
    // A call may override the decisions alone; "commands" and "rest" belong to the node.
    platform->mapping().only_keys({"active_primary", "primary_answer", "cluster_decision"});
    call.decisions = parse_decisions(*platform);
  }
  if (auto note = input.find("note")) call.note = note->text();
  return call;
}

}  // namespace

Value read_json_file(const std::string& path) {
  // Binary mode keeps the bytes as they are in the file, with no line-end translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw ScenarioError(path + ": cannot be read: " + std::strerror(errno));
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) throw ScenarioError(path + ": cannot be read");
  // Runs on the raw text before the parse, so a document over the limits never reaches the parser.
  if (auto problem = json_limit_problem(content.str())) {
    throw ScenarioError(path + ": not usable JSON: " + *problem);
  }
  try {
    return Value::parse(content.str());
  } catch (const Value::parse_error& error) {
    std::string reason = error.what();
    // The library's text begins with its own error code, which says nothing to a reader.
    if (auto cut = reason.find("] "); cut != std::string::npos) reason = reason.substr(cut + 2);
    throw ScenarioError(path + ": not JSON: " + reason);
  }
}

namespace {

// What one node starts from: the keys of a single-node scenario, or of one entry of "nodes".
void parse_node(const Input& input, NodeScript& node) {
  // Every key here is optional, and unknown ones are not noticed: both callers run only_keys
  // beforehand with their own lists.
  if (auto found = input.find("settings")) {
    check_settings(*found);
    node.settings = found->value();
  }
  if (auto found = input.find("records")) node.records = parse_records(*found);
  if (auto found = input.find("connector_code")) {
    node.connector_code = parse_connector_code(*found);
  }
  if (auto found = input.find("platform")) node.platform = parse_platform(*found);
  if (auto found = input.find("folders")) node.folders = parse_folders(*found);
  if (auto found = input.find("uuids")) {
    for (const auto& item : found->items()) {
      auto text = item.text();
      if (!is_canonical_uuid(text)) {
        item.fail("expected a UUID in canonical form (36 lower-case characters, 8-4-4-4-12)");
      }
      node.uuids.push_back(std::move(text));
    }
  }
  if (auto found = input.find("clock")) {
    for (const auto& item : found->items()) {
      const auto seconds = item.integer();
      // Zero is accepted, as the epoch itself.
      if (seconds < 0) item.fail("expected seconds since the epoch, not a negative number");
      node.clock.push_back(seconds);
    }
  }
}

// The agent a node runs, as the host reads it: messages are routed by it, so no two nodes may
// share one.
std::string self_id_of(const NodeScript& node) {
  // Needs parse_node to have run: check_settings has by then refused a SELF_ID that is not text,
  // which get relies on. Two nodes that both leave it out share "self-agent" and so clash.
  return node.settings.contains("SELF_ID") ? node.settings.at("SELF_ID").get<std::string>()
                                           : "self-agent";
}

std::vector<NodeScript> parse_nodes(const Input& input) {
  std::vector<NodeScript> nodes;
  for (const auto& item : input.items()) {
    item.mapping().only_keys({"name", "role", "settings", "records", "connector_code", "platform",
                              "folders", "uuids", "clock"});
    NodeScript node;
    // Ends in a dot so that a key can be appended directly, as in "nodes[1]." followed by
    // "records".
    node.place = item.place() + ".";
    node.name = item.at("name").text();
    if (node.name.empty()) item.at("name").fail("a node needs a name");
    const auto role = item.at("role").text();
    if (role != "master" && role != "agent") {
      item.at("role").fail("unknown role '" + role + "' (roles: master, agent)");
    }
    node.master = role == "master";
    // Has to come before the comparison below, which reads the settings through self_id_of.
    parse_node(item, node);
    // Compares with the nodes already accepted, so the later of two clashing nodes is refused. The
    // node joins the list after this loop and is never compared with itself.
    for (const auto& earlier : nodes) {
      if (earlier.name == node.name) item.at("name").fail("a second node named " + node.name);
      if (node.master && earlier.master) {
        item.at("role").fail("a second master; " + earlier.name + " is the master");
      }
      if (self_id_of(earlier) == self_id_of(node)) {
        item.fail("node " + earlier.name + " already runs agent " + self_id_of(node) +
                  " (give each node its own SELF_ID)");
      }
    }
    nodes.push_back(std::move(node));
  }
  const bool has_master =
      std::any_of(nodes.begin(), nodes.end(), [](const NodeScript& node) { return node.master; });
  // Together with the refusal of a second master above, this leaves exactly one. An empty list of
  // nodes is refused here too.
  if (!has_master) input.fail("no node has the role master");
  return nodes;
}

}  // namespace

Scenario parse_scenario(const Value& document) {
  // Input points into the document without owning it, so the document must stay alive while
  // parsing goes on.
  const Input input(document);
  Scenario scenario;
  // The mere presence of "nodes" selects the network form. The single-node keys are then refused
  // at the top level, since they belong inside the entries of "nodes".
  if (input.mapping().find("nodes")) {
    input.only_keys({"description", "nodes", "calls"});
    scenario.several_nodes = true;
    scenario.nodes = parse_nodes(input.at("nodes"));
  } else {
    input.only_keys({"description", "settings", "records", "connector_code", "platform", "folders",
                     "uuids", "clock", "calls"});
    // The single-node form becomes a list of one unnamed node, so the call checks and the runner
    // index nodes the same way in both forms.
    scenario.nodes.emplace_back();
    parse_node(input, scenario.nodes.front());
  }
  if (auto found = input.find("description")) scenario.description = found->text();
  // Calls come after the nodes because parse_call looks up node names and agent records in the
  // partly filled scenario. "calls" is required, unlike "description".
  for (const auto& item : input.at("calls").items()) {
    scenario.calls.push_back(parse_call(item, scenario));
  }
  return scenario;
}

}  // namespace integrations::tools
