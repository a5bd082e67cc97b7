// The table of callable operations and how each one is called.
#include "tools/operation_catalog.hpp"

#include "integrations/test_host/record_values.hpp"

#include <algorithm>

namespace integrations::tools {

namespace host = connectors::host;
using connectors::ConnectorsModule;
using connectors::ExecutableClass;
using connectors::RemoteOperations;
using connectors::SelfOperations;

namespace {

using Kind = ParameterKind;

// std::get throws std::bad_variant_access when the target holds the other class, so whoever calls
// an operation must pass a target that matches its class_name. remote_of keeps the same rule.
const SelfOperations& self_of(ExecutableClass& target) { return std::get<SelfOperations>(target); }
const RemoteOperations& remote_of(ExecutableClass& target) {
  return std::get<RemoteOperations>(target);
}

// The JSON library throws a type error when the value is not a string, so the operation is not
// reached with a converted value.
std::string text_argument(CallArguments& args, const std::string& name) {
  return args[name].get<std::string>();
}

// A left-out argument and an explicit null look the same to the operation. Use given_or_default
// where the two must stay apart.
Value optional_argument(CallArguments& args, const std::string& name) {
  return args.has(name) ? args[name] : Value(nullptr);
}

// Wrapping keeps a null result apart from no result: a lookup that finds nothing answers {"value":
// null}, while an operation that returns nothing answers a bare null.
Value value_answer(Value value) {
  Value answer = Value::object();
  answer["value"] = std::move(value);
  return answer;
}

// An argument that the operation defaults itself when it is left out.
std::optional<Value> given_or_default(CallArguments& args, const std::string& name) {
  // An empty optional means the argument was left out; an explicit null arrives as an optional
  // that holds null, so the operation's own default does not replace it.
  return args.has(name) ? std::optional<Value>(args[name]) : std::nullopt;
}

// The result is either a plain value or a response. The plain value goes under "value", and a
// response takes the status and body form, so the keys of the answer tell which one came back.
Value agent_health_answer(const connectors::AgentHealthResult& result) {
  if (const auto* health = std::get_if<Value>(&result)) return value_answer(*health);
  return answer_value(std::get<host::Response>(result));
}

// Turns a record into its JSON form, or gives null when the lookup found none.
template <typename Record>
Value record_or_none(const std::optional<Record>& record) {
  return record ? test_host::to_value(*record) : Value(nullptr);
}

// Lists the operations by class. An entry gives the class, the name, the parameters and the
// function that makes the call. A parameter's last field says whether it must be given; the call
// functions test the ones marked false with has, or pass them through a helper that does, apart
// from the request, which comes from request_pointer. The parameter names here and the names read
// in the call function have to agree, because the compiler does not compare them.
std::vector<Operation> build_catalog() {
  const std::string self = "SelfOperations";
  const std::string module(kModuleClass);
  std::vector<Operation> catalog;

  // SelfOperations, in class order.
  catalog.push_back({self,
                     "create_connector_config",
                     {{"data", Kind::mapping, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(self_of(target).create_connector_config(
                           args["data"], args.request_pointer()));
                     }});
  // The configuration to update comes from args.configuration and not from args["instance"]. It is
  // dereferenced without a test, which relies on "instance" being a required parameter that has
  // been resolved before the call.
  catalog.push_back({self,
                     "update_connector_config",
                     {{"instance", Kind::configuration, true},
                      {"data", Kind::mapping, true},
                      {"partial", Kind::flag, false},
                      {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       // The has test comes first, so the flag is read only when it was given;
                       // left out, it counts as false.
                       const bool partial = args.has("partial") && args["partial"].get<bool>();
                       return answer_value(self_of(target).update_connector_config(
                           *args.configuration, args["data"], partial, args.request_pointer()));
                     }});
  // As with the update, "instance" reaches the operation as the resolved args.configuration, which
  // must be set before this function runs.
  catalog.push_back({self,
                     "delete_connector_config",
                     {{"instance", Kind::configuration, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(self_of(target).delete_connector_config(
                           *args.configuration, args.request_pointer()));
                     }});
  catalog.push_back({self,
                     "connector_install",
                     {{"data", Kind::mapping, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(
                           self_of(target).connector_install(args["data"], args.request_pointer()));
                     }});
  // Takes no request, unlike the install above, and has no counterpart among the RemoteOperations
  // entries, so a scenario can call it only on SelfOperations.
  catalog.push_back({self,
                     "connector_delete",
                     {{"data", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(self_of(target).connector_delete(args["data"]));
                     }});
  // Here "instance" is of the connector kind and is read from args.connector. The call takes the
  // data before the instance and the request before partial, which differs from
  // update_connector_config.
  catalog.push_back({self,
                     "connector_detail_update",
                     {{"data", Kind::mapping, true},
                      {"instance", Kind::connector, true},
                      {"request", Kind::request, false},
                      {"partial", Kind::flag, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       const bool partial = args.has("partial") && args["partial"].get<bool>();
                       return answer_value(self_of(target).connector_detail_update(
                           args["data"], *args.connector, args.request_pointer(), partial));
                     }});
  // Only remove_rpm has to be given. The two optional settings travel in an options object and not
  // as separate arguments.
  catalog.push_back({self,
                     "connector_detail_delete",
                     {{"instance", Kind::connector, true},
                      {"remove_rpm", Kind::value, true},
                      {"system_delete", Kind::value, false},
                      {"is_rpm_command", Kind::value, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       // Only the options that were given are assigned, so a left-out one keeps
                       // the default of DetailDeleteOptions. An explicit null counts as given and
                       // is assigned.
                       connectors::DetailDeleteOptions kwargs;
                       if (args.has("system_delete")) kwargs.system_delete = args["system_delete"];
                       if (args.has("is_rpm_command")) {
                         kwargs.is_rpm_command = args["is_rpm_command"];
                       }
                       return answer_value(self_of(target).connector_detail_delete(
                           *args.connector, args["remove_rpm"], kwargs));
                     }});
  // The two optional values are treated differently when left out: agent becomes an empty
  // optional, so the operation applies its own default, while request_id becomes null.
  catalog.push_back({self,
                     "connector_health_check",
                     {{"config_id", Kind::value, true},
                      {"name", Kind::text, true},
                      {"version", Kind::text, true},
                      {"request", Kind::request, false},
                      {"agent", Kind::value, false},
                      {"request_id", Kind::value, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(self_of(target).connector_health_check(
                           args["config_id"], text_argument(args, "name"),
                           text_argument(args, "version"), args.request_pointer(),
                           given_or_default(args, "agent"), optional_argument(args, "request_id")));
                     }});
  // The operation can come back with a plain value or with a response, so agent_health_answer
  // picks the form.
  catalog.push_back({self,
                     "agent_health_check",
                     {{"data", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return agent_health_answer(self_of(target).agent_health_check(args["data"]));
                     }});

  // The acknowledgement operations are called for their effects only, so this one and the four
  // after it answer a bare null. What they did has to be read from the rest of the transcript.
  catalog.push_back({self,
                     "connector_config_ack",
                     {{"data", Kind::mapping, true},
                      {"status", Kind::value, true},
                      {"method", Kind::value, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       self_of(target).connector_config_ack(args["data"], args["status"],
                                                            args["method"]);
                       return Value(nullptr);
                     }});
  // Takes no method, unlike connector_config_ack, and its status may likewise be of the general
  // value kind.
  catalog.push_back({self,
                     "delete_connector_config_ack",
                     {{"data", Kind::mapping, true}, {"status", Kind::value, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       self_of(target).delete_connector_config_ack(args["data"], args["status"]);
                       return Value(nullptr);
                     }});
  // For the install, update and uninstall acknowledgements the status is declared as a mapping,
  // whereas the two configuration acknowledgements above accept a plain value.
  catalog.push_back({self,
                     "connector_install_ack",
                     {{"data", Kind::mapping, true}, {"status", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       self_of(target).connector_install_ack(args["data"], args["status"]);
                       return Value(nullptr);
                     }});
  catalog.push_back({self,
                     "connector_update_ack",
                     {{"data", Kind::mapping, true}, {"status", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       self_of(target).connector_update_ack(args["data"], args["status"]);
                       return Value(nullptr);
                     }});
  catalog.push_back({self,
                     "connector_uninstall_ack",
                     {{"data", Kind::mapping, true}, {"status", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       self_of(target).connector_uninstall_ack(args["data"], args["status"]);
                       return Value(nullptr);
                     }});

  // RemoteOperations, in class order.
  const std::string remote = "RemoteOperations";
  // From here on the target must hold RemoteOperations. Several names repeat those of
  // SelfOperations, which is why a lookup needs the class as well as the name.
  catalog.push_back({remote,
                     "create_connector_config",
                     {{"data", Kind::mapping, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(remote_of(target).create_connector_config(
                           args["data"], args.request_pointer()));
                     }});
  // Has the same parameters and the same handling of partial as the SelfOperations entry; only the
  // class taken from the target differs.
  catalog.push_back({remote,
                     "update_connector_config",
                     {{"instance", Kind::configuration, true},
                      {"data", Kind::mapping, true},
                      {"partial", Kind::flag, false},
                      {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       const bool partial = args.has("partial") && args["partial"].get<bool>();
                       return answer_value(remote_of(target).update_connector_config(
                           *args.configuration, args["data"], partial, args.request_pointer()));
                     }});
  catalog.push_back({remote,
                     "delete_connector_config",
                     {{"instance", Kind::configuration, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(remote_of(target).delete_connector_config(
                           *args.configuration, args.request_pointer()));
                     }});
  // Has no request_id, unlike the SelfOperations version. A left-out agent is again passed as an
  // empty optional and not as null.
  catalog.push_back({remote,
                     "connector_health_check",
                     {{"config_id", Kind::value, true},
                      {"name", Kind::text, true},
                      {"version", Kind::text, true},
                      {"request", Kind::request, false},
                      {"agent", Kind::value, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(remote_of(target).connector_health_check(
                           args["config_id"], text_argument(args, "name"),
                           text_argument(args, "version"), args.request_pointer(),
                           given_or_default(args, "agent")));
                     }});
  // This version returns a plain value, so the answer is wrapped under "value" directly, without
  // the choice that the SelfOperations version needs.
  catalog.push_back({remote,
                     "agent_health_check",
                     {{"data", Kind::mapping, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return value_answer(remote_of(target).agent_health_check(args["data"]));
                     }});
  // The agent is required here and is passed as given, whereas the health check treats it as
  // optional.
  catalog.push_back(
      {remote,
       "execute_connector_action",
       {{"config_id", Kind::value, true},
        {"input_data", Kind::value, true},
        {"agent", Kind::value, true},
        {"request", Kind::request, false}},
       [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
         return answer_value(remote_of(target).execute_connector_action(
             args["config_id"], args["input_data"], args["agent"], args.request_pointer()));
       }});
  // The upgrade file is the one parameter in the catalog of the bytes kind. The call hands over
  // whatever value args holds for it, so any conversion has to be done before this point.
  catalog.push_back({remote,
                     "agent_upgrade",
                     {{"agent_id", Kind::value, true},
                      {"b_upgrade_file", Kind::bytes, true},
                      {"hkey", Kind::value, true}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(remote_of(target).agent_upgrade(
                           args["agent_id"], args["b_upgrade_file"], args["hkey"]));
                     }});

  catalog.push_back({remote,
                     "connector_install",
                     {{"data", Kind::mapping, true}, {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       return answer_value(remote_of(target).connector_install(
                           args["data"], args.request_pointer()));
                     }});
  // The request is required here, though it is optional for the SelfOperations operation of the
  // same name. A scenario moved from one class to the other may therefore need a request added.
  catalog.push_back({remote,
                     "connector_detail_update",
                     {{"data", Kind::mapping, true},
                      {"instance", Kind::connector, true},
                      {"request", Kind::request, true},
                      {"partial", Kind::flag, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       const bool partial = args.has("partial") && args["partial"].get<bool>();
                       return answer_value(remote_of(target).connector_detail_update(
                           args["data"], *args.connector, args.request_pointer(), partial));
                     }});
  // Offers no system_delete or is_rpm_command, so both keep the defaults of DetailDeleteOptions.
  catalog.push_back({remote,
                     "connector_detail_delete",
                     {{"instance", Kind::connector, true},
                      {"remove_rpm", Kind::value, true},
                      {"request", Kind::request, false}},
                     [](const ConnectorsModule&, ExecutableClass& target, CallArguments& args) {
                       connectors::DetailDeleteOptions kwargs;
                       // The request travels inside the options, not as an argument of its own, so
                       // it must be set before the call.
                       kwargs.request = args.request_pointer();
                       return answer_value(remote_of(target).connector_detail_delete(
                           *args.connector, args["remove_rpm"], kwargs));
                     }});

  // The module functions, in module order.
  catalog.push_back({module,
                     "get_configuration_obj",
                     {{"pk", Kind::value, true}},
                     [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
                       // The lookup gives an optional record, so a key without a record answers
                       // {"value": null} and not an error. get_agent_obj below answers in the same
                       // way.
                       return value_answer(
                           record_or_none(loaded.get_configuration_obj(args["pk"])));
                     }});
  catalog.push_back({module,
                     "get_agent_obj",
                     {{"agent_id", Kind::value, true}},
                     [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
                       return value_answer(record_or_none(loaded.get_agent_obj(args["agent_id"])));
                     }});
  // The function's result is wrapped as it comes. remove_rpm accepts any kind of value, while
  // rpm_name must be text because it is read through text_argument.
  catalog.push_back({module,
                     "get_remove_rpm",
                     {{"remove_rpm", Kind::value, true}, {"rpm_name", Kind::text, true}},
                     [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
                       return value_answer(loaded.get_remove_rpm(args["remove_rpm"],
                                                                 text_argument(args, "rpm_name")));
                     }});
  // The function returns nothing, so the answer is a bare null and its effect shows only in what
  // it made the host do.
  catalog.push_back(
      {module,
       "remove_connector_rpm",
       {{"connector_name", Kind::text, true}, {"connector_version", Kind::text, true}},
       [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
         loaded.remove_connector_rpm(text_argument(args, "connector_name"),
                                     text_argument(args, "connector_version"));
         return Value(nullptr);
       }});
  // The agent is read from args.agent, the resolved record, and not from args["agent_obj"].
  catalog.push_back({module,
                     "identify_executable_class",
                     {{"agent_obj", Kind::agent, true}},
                     [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
                       const auto chosen = loaded.identify_executable_class(args.agent);
                       // The chosen object has no JSON form, so its class name is answered.
                       // Whatever is not SelfOperations is named RemoteOperations, so a third
                       // alternative in ExecutableClass would need its own case here.
                       return value_answer(std::holds_alternative<SelfOperations>(chosen)
                                               ? "SelfOperations"
                                               : "RemoteOperations");
                     }});
  // Names are compared letter by letter, so a scenario has to spell this one exactly as it stands
  // here. The last four parameters may be left out, and each then reaches the function as null.
  catalog.push_back({module,
                     "brodacast_connector_operation_message",
                     {{"conn_id", Kind::value, true},
                      {"command", Kind::text, true},
                      {"status", Kind::text, true},
                      {"name", Kind::value, false},
                      {"version", Kind::value, false},
                      {"agent_id", Kind::value, false},
                      {"message", Kind::value, false}},
                     [](const ConnectorsModule& loaded, ExecutableClass&, CallArguments& args) {
                       loaded.brodacast_connector_operation_message(
                           args["conn_id"], text_argument(args, "command"),
                           text_argument(args, "status"), optional_argument(args, "name"),
                           optional_argument(args, "version"), optional_argument(args, "agent_id"),
                           optional_argument(args, "message"));
                       return Value(nullptr);
                     }});
  return catalog;
}

// The table is built on the first call and then kept unchanged until the program ends. C++
// guarantees that this happens once even when several threads arrive together, and the pointers
// that find_operation returns stay valid because the vector does not change.
const std::vector<Operation>& catalog() {
  static const std::vector<Operation> operations = build_catalog();
  return operations;
}

}  // namespace

// Both names must match: connector_install, for example, is listed under SelfOperations and under
// RemoteOperations. Returns nullptr when nothing matches, so the caller has to test the result; a
// found pointer is not the caller's to delete.
const Operation* find_operation(std::string_view class_name, std::string_view name) {
  for (const auto& operation : catalog()) {
    if (operation.class_name == class_name && operation.name == name) return &operation;
  }
  return nullptr;
}

// Gives the names in catalog order, not sorted. An unknown class gives an empty list and not an
// error, so use is_known_class to tell a wrong class name from a wrong operation name.
std::vector<std::string> operation_names(std::string_view class_name) {
  std::vector<std::string> names;
  for (const auto& operation : catalog()) {
    if (operation.class_name == class_name) names.push_back(operation.name);
  }
  return names;
}

// The names are written out here and not gathered from the catalog, so a class added to
// build_catalog must be added here too. The comparison is exact, including upper and lower case.
bool is_known_class(std::string_view class_name) {
  return class_name == "SelfOperations" || class_name == "RemoteOperations" ||
         class_name == kModuleClass;
}

// The body key is present only when the response has a body: a response with status 204 and none
// gives {"status": 204}, without a null body.
Value answer_value(const host::Response& response) {
  Value answer = Value::object();
  answer["status"] = response.status;
  if (response.body) answer["body"] = *response.body;
  return answer;
}

// An operation that gave no response answers null, the same as one that returns nothing.
Value answer_value(const std::optional<host::Response>& response) {
  return response ? answer_value(*response) : Value(nullptr);
}

}  // namespace integrations::tools
