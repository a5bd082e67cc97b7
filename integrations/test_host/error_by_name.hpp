// Raising a host error chosen by its type name, for fault plans and scripted connector code, and
// naming a caught one: "ConnectorError", "<Record>.DoesNotExist" and
// "<Record>.MultipleObjectsReturned" for each record (Connector, Configuration, Agent, Operation,
// ExecuteAction), "ValidationError", "DataLayerError", "MissingNameError", "CommandStartError",
// "ModuleLoadError", and "Error" for any other failure.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::test_host {

// An error to raise, by its type name and text.
struct ScriptedError {
  std::string type;
  std::string text;
};

// Raises the error; an unknown type name raises std::invalid_argument naming it.
[[noreturn]] void raise_error_by_name(std::string_view type_name, const std::string& text);

// Whether raise_error_by_name knows the type name.
bool is_known_error_name(std::string_view type_name);

// The type name of a caught error, the inverse of raise_error_by_name ("Error" for the rest).
std::string error_name_of(const std::exception& error);

// Every type name raise_error_by_name knows, in the order error_name_of tries them.
std::vector<std::string> error_names();

}  // namespace integrations::test_host
