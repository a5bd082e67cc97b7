// The error types the host raises and the module catches. All derive from std::exception and
// carry their text in what().
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <stdexcept>
#include <string>

namespace integrations::connectors::host {

// A connector failure; its text becomes the message of the answer.
class ConnectorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data layer found no record where exactly one was expected.
class ObjectDoesNotExist : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data layer found several records where exactly one was expected.
class MultipleObjectsReturned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The per-record-type forms, reached as Connector::DoesNotExist, Agent::DoesNotExist, ...
template <typename Record>
class RecordDoesNotExist : public ObjectDoesNotExist {
 public:
  using ObjectDoesNotExist::ObjectDoesNotExist;
};

template <typename Record>
class RecordMultipleObjectsReturned : public MultipleObjectsReturned {
 public:
  using MultipleObjectsReturned::MultipleObjectsReturned;
};

// Any other failure of the data layer: a value it rejects for a field, an unavailable store.
class DataLayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A serializer refused its input. `detail` maps field names to lists of complaints; neither the
// text nor the detail ever repeats a submitted configuration value.
class ValidationError : public std::runtime_error {
 public:
  ValidationError(const std::string& text, Value detail)
      : std::runtime_error(text), detail_(std::move(detail)) {}
  const Value& detail() const { return detail_; }

 private:
  Value detail_;
};

// A setting or host constant that the host does not supply.
class MissingNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An external command could not be started at all.
class CommandStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loading the module failed; no part of it is usable.
class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace integrations::connectors::host
