// The one table of host error types by name, which both raises an error by its name and names a
// caught one.
#include "integrations/test_host/error_by_name.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/records.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace integrations::test_host {

namespace host = connectors::host;

namespace {

struct ErrorType {
  std::string_view name;
  void (*raise)(const std::string& text);
  bool (*is_one)(const std::exception& error);
};

template <typename Error>
void raise(const std::string& text) {
  if constexpr (std::is_same_v<Error, host::ValidationError>) {
    throw host::ValidationError(text, host::Value::object());
  } else {
    throw Error(text);
  }
}

template <typename Error>
bool is_one(const std::exception& error) {
  // Every failure is a std::exception; GCC refuses to compare that cast with null.
  if constexpr (std::is_same_v<Error, std::exception>) {
    return true;
  } else {
    return dynamic_cast<const Error*>(&error) != nullptr;
  }
}

template <typename Error>
constexpr ErrorType error_type(std::string_view name) {
  return {name, &raise<Error>, &is_one<Error>};
}

// Naming takes the first entry the error is one of, so an error type comes before every type it
// derives from, and "Error", which every failure is, comes last.
const std::array kErrorTypes{
    error_type<host::ConnectorError>("ConnectorError"),
    error_type<host::Connector::DoesNotExist>("Connector.DoesNotExist"),
    error_type<host::Configuration::DoesNotExist>("Configuration.DoesNotExist"),
    error_type<host::Agent::DoesNotExist>("Agent.DoesNotExist"),
    error_type<host::Operation::DoesNotExist>("Operation.DoesNotExist"),
    error_type<host::ExecuteAction::DoesNotExist>("ExecuteAction.DoesNotExist"),
    error_type<host::Connector::MultipleObjectsReturned>("Connector.MultipleObjectsReturned"),
    error_type<host::Configuration::MultipleObjectsReturned>(
        "Configuration.MultipleObjectsReturned"),
    error_type<host::Agent::MultipleObjectsReturned>("Agent.MultipleObjectsReturned"),
    error_type<host::Operation::MultipleObjectsReturned>("Operation.MultipleObjectsReturned"),
    error_type<host::ExecuteAction::MultipleObjectsReturned>(
        "ExecuteAction.MultipleObjectsReturned"),
    error_type<host::ValidationError>("ValidationError"),
    error_type<host::DataLayerError>("DataLayerError"),
    error_type<host::MissingNameError>("MissingNameError"),
    error_type<host::CommandStartError>("CommandStartError"),
    error_type<host::ModuleLoadError>("ModuleLoadError"),
    ErrorType{"Error", &raise<std::runtime_error>, &is_one<std::exception>},
};

const ErrorType* error_type_named(std::string_view type_name) {
  for (const auto& type : kErrorTypes) {
    if (type.name == type_name) return &type;
  }
  return nullptr;
}

}  // namespace

void raise_error_by_name(std::string_view type_name, const std::string& text) {
  if (const ErrorType* type = error_type_named(type_name)) type->raise(text);
  throw std::invalid_argument("unknown error type '" + std::string(type_name) + "'");
}

bool is_known_error_name(std::string_view type_name) {
  return error_type_named(type_name) != nullptr;
}

std::string error_name_of(const std::exception& error) {
  for (const auto& type : kErrorTypes) {
    if (type.is_one(error)) return std::string(type.name);
  }
  return "Error";
}

std::vector<std::string> error_names() {
  std::vector<std::string> names;
  for (const auto& type : kErrorTypes) names.emplace_back(type.name);
  return names;
}

}  // namespace integrations::test_host
