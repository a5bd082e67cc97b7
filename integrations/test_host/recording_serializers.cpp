// The recording serializer factory: records each build, then wraps what the wrapped factory built.
#include "integrations/test_host/recording_serializers.hpp"

namespace integrations::test_host {

namespace host = connectors::host;
using Factory = host::Serializers;

namespace {

// A null serializer stays null: a test may need to see how the module copes with one.
template <typename Wrapper, typename Serializer, typename... Extra>
std::unique_ptr<Serializer> wrapped(std::unique_ptr<Serializer> built, CallLog& log,
                                    Extra&&... extra) {
  // Without this check the wrapper would be built around a null pointer, and its first method call
  // would go through it.
  if (built == nullptr) return built;
  // Ownership moves into the wrapper, which is returned as a pointer to the serializer interface.
  // `extra` carries the log kind for the shared wrapper template; it stays empty for the list
  // wrapper, whose constructor sets its own kind.
  return std::make_unique<Wrapper>(std::move(built), log, std::forward<Extra>(extra)...);
}

}  // namespace

Value RecordingConfigurationListSerializer::data() {
  return forward("data", &host::ConfigurationListSerializer::data);
}

// `instance` is passed on as a bare pointer and stays the caller's, while `data` is moved and must
// not be read afterwards.
std::unique_ptr<host::ConnectorConfigurationSerializer> RecordingSerializers::configuration(
    host::Configuration* instance, std::optional<Value> data, bool partial) {
  using Wrapper = RecordingSerializer<host::ConnectorConfigurationSerializer, host::Configuration>;
  // The inner `forward` is an argument, so it finishes before `wrapped` starts: the log shows
  // "serializers.configuration" first, and later calls on the result appear as, say,
  // "configuration_serializer.save".
  return wrapped<Wrapper>(
      forward("configuration", &Factory::configuration, instance, std::move(data), partial), log(),
      "configuration_serializer");
}

std::unique_ptr<host::ConfigurationListSerializer> RecordingSerializers::configurations(
    std::vector<host::Configuration> records) {
  // The records are moved into the factory call, which spares a copy of the whole list; `records`
  // is not usable after this.
  return wrapped<RecordingConfigurationListSerializer>(
      forward("configurations", &Factory::configurations, std::move(records)), log());
}

std::unique_ptr<host::ConnectorDetailSerializer> RecordingSerializers::connector_detail(
    host::Connector* instance, std::optional<Value> data, bool partial) {
  using Wrapper = RecordingSerializer<host::ConnectorDetailSerializer, host::Connector>;
  return wrapped<Wrapper>(
      forward("connector_detail", &Factory::connector_detail, instance, std::move(data), partial),
      log(), "connector_detail_serializer");
}

std::unique_ptr<host::ExecuteActionSerializer> RecordingSerializers::execute_action(Value data) {
  using Wrapper = RecordingSerializer<host::ExecuteActionSerializer, host::ExecuteAction>;
  // The kind given here has to differ from those of the other builds, since it is what tells the
  // serializers apart in the log.
  return wrapped<Wrapper>(forward("execute_action", &Factory::execute_action, std::move(data)),
                          log(), "execute_action_serializer");
}

}  // namespace integrations::test_host
