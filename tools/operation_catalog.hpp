// The operations a scenario can call: for each class ("SelfOperations", "RemoteOperations" and
// "module" for the module functions) every operation with its parameters by their system names,
// in order, and how to call it with arguments resolved from the scenario.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::tools {

using connectors::host::Value;

enum class ParameterKind {
  mapping,        // a mapping, handed to the operation as the caller's very mapping
  request,        // the incoming request: {"META": mapping}, or none
  configuration,  // a stored configuration: {"config_id": text} or {"pk": integer}
  connector,      // a stored connector: {"id": integer} or {"name", "version", "agent"}
  agent,          // a stored agent by its agent_id, or none for no agent
  flag,           // true or false
  text,
  bytes,  // base64 text, handed to the operation as the bytes it stands for
  value,  // any value
};

struct Parameter {
  std::string name;
  ParameterKind kind;
  bool required;
};

// The arguments of one call, resolved just before it is made.
struct CallArguments {
  Value given = Value::object();  // each given argument by parameter name; mappings are changed
  std::optional<connectors::host::HttpRequest> request;
  std::optional<connectors::host::Configuration> configuration;
  std::optional<connectors::host::Connector> connector;
  std::optional<connectors::host::Agent> agent;

  bool has(const std::string& name) const { return given.contains(name); }
  Value& operator[](const std::string& name) { return given[name]; }
  const connectors::host::HttpRequest* request_pointer() const {
    return request ? &*request : nullptr;
  }
};

// Calls the operation and gives its answer in transcript form.
using Invoker = std::function<Value(const connectors::ConnectorsModule&,
                                    connectors::ExecutableClass&, CallArguments&)>;

struct Operation {
  std::string class_name;
  std::string name;
  std::vector<Parameter> parameters;
  Invoker invoke;
};

inline constexpr std::string_view kModuleClass = "module";

const Operation* find_operation(std::string_view class_name, std::string_view name);
// The names of a class's operations, in class order; empty for an unknown class.
std::vector<std::string> operation_names(std::string_view class_name);
bool is_known_class(std::string_view class_name);

// A REST answer in transcript form: {"status": code, "body": body}, without "body" when it has
// none.
Value answer_value(const connectors::host::Response& response);
Value answer_value(const std::optional<connectors::host::Response>& response);

}  // namespace integrations::tools
