// The host's serializers: validate, save, render. A serializer is built from an optional record,
// the input `data` and `partial`; the module calls is_valid, then save, and reads data().
//
// Contract shared by every serializer:
// - is_valid(raise_exception): checks the input; with raise_exception a refusal raises
//   ValidationError, otherwise it returns false. Its texts never repeat a configuration value.
// - save(): stores the record (creates it when the serializer was built without one) and returns
//   the saved record; the record the serializer was built on is updated in place too. Calling it
//   before a successful is_valid raises std::logic_error. A record that was stored is only ever
//   updated: when its row has been deleted since it was read, save raises the record type's
//   DoesNotExist and changes nothing, so a deleted record never comes back.
// - data(): a fresh mapping of the saved record (or of the record it was built on) at each call.
// - Not thread-safe: a serializer belongs to the call that built it. The store behind it is.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace integrations::connectors::host {

class ConnectorConfigurationSerializer {
 public:
  virtual ~ConnectorConfigurationSerializer() = default;
  virtual bool is_valid(bool raise_exception) = 0;
  virtual Configuration save() = 0;
  virtual Value data() = 0;
};

class ConnectorDetailSerializer {
 public:
  virtual ~ConnectorDetailSerializer() = default;
  virtual bool is_valid(bool raise_exception) = 0;
  virtual Connector save() = 0;
  virtual Value data() = 0;
};

class ExecuteActionSerializer {
 public:
  virtual ~ExecuteActionSerializer() = default;
  virtual bool is_valid(bool raise_exception) = 0;
  virtual ExecuteAction save() = 0;
  virtual Value data() = 0;
};

// A list of configurations rendered together (many=True).
class ConfigurationListSerializer {
 public:
  virtual ~ConfigurationListSerializer() = default;
  virtual Value data() = 0;  // a list of mappings, one per configuration, in the given order
};

// Builds serializers. `instance` may be null (create); when given it must outlive the serializer
// and receives the saved values. `data` nullopt builds a serializer on the record alone, for
// data(). Thread-safe.
class Serializers {
 public:
  virtual ~Serializers() = default;
  virtual std::unique_ptr<ConnectorConfigurationSerializer> configuration(Configuration* instance,
                                                                          std::optional<Value> data,
                                                                          bool partial) = 0;
  virtual std::unique_ptr<ConfigurationListSerializer> configurations(
      std::vector<Configuration> records) = 0;
  virtual std::unique_ptr<ConnectorDetailSerializer> connector_detail(Connector* instance,
                                                                      std::optional<Value> data,
                                                                      bool partial) = 0;
  virtual std::unique_ptr<ExecuteActionSerializer> execute_action(Value data) = 0;
};

}  // namespace integrations::connectors::host
