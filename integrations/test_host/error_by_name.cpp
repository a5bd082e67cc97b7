// The table of host error types by name.
#include "integrations/test_host/error_by_name.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/records.hpp"

#include <array>
#include <functional>
#include <stdexcept>
#include <utility>

namespace integrations::test_host {

namespace host = connectors::host;

namespace {

using Raiser = void (*)(const std::string&);

// Turns a type name into a thrown exception and a caught exception back into a name. kErrors pairs
// each name with a function that throws; most are instances of this template, which passes the
// text alone to the error's constructor. raise_error_by_name and is_known_error_name scan that
// table, while error_name_of keeps its own chain of casts, so a new error type has to be added in
// both places.
template <typename Error>
void raise(const std::string& text) {
  throw Error(text);
}

// Separate from raise<Error> because this constructor is given a second argument besides the text,
// here an empty mapping.
void raise_validation(const std::string& text) {
  throw host::ValidationError(text, host::Value::object());
}

// The size is written out by hand. Removing a row without lowering it leaves a last entry with an
// empty name and a null function, which an empty type_name would then match.
const std::array<std::pair<std::string_view, Raiser>, 12> kErrors{{
    {"ConnectorError", &raise<host::ConnectorError>},
    {"Connector.DoesNotExist", &raise<host::Connector::DoesNotExist>},
    {"Configuration.DoesNotExist", &raise<host::Configuration::DoesNotExist>},
    {"Agent.DoesNotExist", &raise<host::Agent::DoesNotExist>},
    {"Operation.DoesNotExist", &raise<host::Operation::DoesNotExist>},
    {"Connector.MultipleObjectsReturned", &raise<host::Connector::MultipleObjectsReturned>},
    {"ValidationError", &raise_validation},
    {"DataLayerError", &raise<host::DataLayerError>},
    {"MissingNameError", &raise<host::MissingNameError>},
    {"CommandStartError", &raise<host::CommandStartError>},
    {"ModuleLoadError", &raise<host::ModuleLoadError>},
    {"Error", &raise<std::runtime_error>},
}};

}  // namespace

void raise_error_by_name(std::string_view type_name, const std::string& text) {
  for (const auto& [name, raiser] : kErrors) {
    if (name == type_name) {
      raiser(text);
    }
  }
  // Reached only when no name matched, since each raiser throws and so ends the loop. The match is
  // exact and case-sensitive: "error" lands here, "Error" does not. This throw also keeps the
  // [[noreturn]] promise.
  throw std::invalid_argument("unknown error type '" + std::string(type_name) + "'");
}

bool is_known_error_name(std::string_view type_name) {
  for (const auto& entry : kErrors) {
    if (entry.first == type_name) return true;
  }
  return false;
}

// The first cast that succeeds decides, and a cast to a base class succeeds for its derived
// classes too, so a more derived type has to be tested before its base.
std::string error_name_of(const std::exception& error) {
  if (dynamic_cast<const host::ConnectorError*>(&error)) return "ConnectorError";
  if (dynamic_cast<const host::Connector::DoesNotExist*>(&error)) return "Connector.DoesNotExist";
  if (dynamic_cast<const host::Configuration::DoesNotExist*>(&error))
    return "Configuration.DoesNotExist";
  if (dynamic_cast<const host::Agent::DoesNotExist*>(&error)) return "Agent.DoesNotExist";
  if (dynamic_cast<const host::Operation::DoesNotExist*>(&error)) return "Operation.DoesNotExist";
  if (dynamic_cast<const host::Connector::MultipleObjectsReturned*>(&error)) {
    return "Connector.MultipleObjectsReturned";
  }
  if (dynamic_cast<const host::ValidationError*>(&error)) return "ValidationError";
  if (dynamic_cast<const host::DataLayerError*>(&error)) return "DataLayerError";
  if (dynamic_cast<const host::MissingNameError*>(&error)) return "MissingNameError";
  if (dynamic_cast<const host::CommandStartError*>(&error)) return "CommandStartError";
  if (dynamic_cast<const host::ModuleLoadError*>(&error)) return "ModuleLoadError";
  // Also the answer for the std::invalid_argument that raise_error_by_name throws on an unknown
  // name.
  return "Error";
}

}  // namespace integrations::test_host
