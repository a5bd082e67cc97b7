// The serializer factory and the list rendering of configurations.
#include "integrations/embedded_host/record_serializers.hpp"

#include "integrations/embedded_host/configuration_serializer.hpp"
#include "integrations/embedded_host/connector_detail_serializer.hpp"
#include "integrations/embedded_host/execute_action_serializer.hpp"
#include "integrations/embedded_host/record_rendering.hpp"

#include <utility>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

// Holds its own list of records, so data() does not depend on the caller's list staying alive.
// Each call renders again from that list, in its order.
class RecordConfigurationListSerializer final : public host::ConfigurationListSerializer {
 public:
  explicit RecordConfigurationListSerializer(std::vector<host::Configuration> records)
      : records_(std::move(records)) {}

  Value data() override {
    // Starting from an explicit array makes an empty list render as [] and not as null.
    Value rendered = Value::array();
    for (const auto& record : records_) rendered.push_back(render_configuration(record));
    return rendered;
  }

 private:
  std::vector<host::Configuration> records_;
};

}  // namespace

// The record store goes to the configuration, connector detail and execute-action serializers; the
// runtime goes to the last of these only. The list serializer needs neither, as it works on the
// records it is handed.
RecordSerializers::RecordSerializers(SqliteRecordStore& records, host::Runtime& runtime)
    : records_(records), runtime_(runtime) {}

std::unique_ptr<host::ConnectorConfigurationSerializer> RecordSerializers::configuration(
    host::Configuration* instance, std::optional<Value> data, bool partial) {
  // The instance pointer is passed on unexamined, so null reaches the serializer as null. The data
  // is moved, and an absent optional stays absent, which keeps "no data" distinct from data that
  // is a JSON null.
  return std::make_unique<RecordConfigurationSerializer>(records_, instance, std::move(data),
                                                         partial);
}

std::unique_ptr<host::ConfigurationListSerializer> RecordSerializers::configurations(
    std::vector<host::Configuration> records) {
  return std::make_unique<RecordConfigurationListSerializer>(std::move(records));
}

std::unique_ptr<host::ConnectorDetailSerializer> RecordSerializers::connector_detail(
    host::Connector* instance, std::optional<Value> data, bool partial) {
  return std::make_unique<RecordConnectorDetailSerializer>(records_, instance, std::move(data),
                                                           partial);
}

std::unique_ptr<host::ExecuteActionSerializer> RecordSerializers::execute_action(Value data) {
  // Unlike the two record serializers above, this one takes no instance and no partial flag: a
  // request is built from its data alone, which is therefore required.
  return std::make_unique<RecordExecuteActionSerializer>(records_, runtime_, std::move(data));
}

}  // namespace integrations::embedded_host
