// The recording wrapper of the serializer factory ("serializers.<method>") and of the serializers
// it builds, each recorded under its own kind: "configuration_serializer",
// "connector_detail_serializer", "execute_action_serializer", "configuration_list_serializer".
#pragma once

#include "integrations/connectors/host/serializers.hpp"
#include "integrations/test_host/recorder.hpp"

#include <memory>

namespace integrations::test_host {

// One wrapper shape for the three validate-save-render serializers.
template <typename Serializer, typename Record>
class RecordingSerializer final : public Serializer, private Recorder<std::unique_ptr<Serializer>> {
  using Base = Recorder<std::unique_ptr<Serializer>>;

 public:
  // Takes over the serializer, which must not be null because the methods below call through it.
  // `kind` is a parameter since one template serves several serializers: with
  // "execute_action_serializer", a save is logged as "execute_action_serializer.save".
  RecordingSerializer(std::unique_ptr<Serializer> inner, CallLog& log, std::string kind)
      : Base(std::move(inner), log, std::move(kind)) {}

  bool is_valid(bool raise_exception) override {
    // `this->` is required: the recorder base depends on a template parameter, so the compiler
    // does not look for a bare `forward` there.
    return this->forward("is_valid", &Serializer::is_valid, raise_exception);
  }
  Record save() override { return this->forward("save", &Serializer::save); }
  Value data() override { return this->forward("data", &Serializer::data); }
};

// A separate class because the list serializer is wrapped for rendering only; the shared template
// would also demand is_valid and save. It owns the serializer it wraps.
class RecordingConfigurationListSerializer final
    : public connectors::host::ConfigurationListSerializer,
      private Recorder<std::unique_ptr<connectors::host::ConfigurationListSerializer>> {
 public:
  RecordingConfigurationListSerializer(
      std::unique_ptr<connectors::host::ConfigurationListSerializer> inner, CallLog& log)
      : Recorder(std::move(inner), log, "configuration_list_serializer") {}

  Value data() override;
};

// Borrows the factory through a plain pointer, unlike the serializer wrappers, which own what they
// wrap. The factory must outlive this object.
class RecordingSerializers final : public connectors::host::Serializers,
                                   private Recorder<connectors::host::Serializers*> {
 public:
  RecordingSerializers(connectors::host::Serializers& inner, CallLog& log)
      : Recorder(&inner, log, "serializers") {}

  // The caller owns the returned wrapper, which may outlive this factory wrapper but still writes
  // to the same log, so the log has to live at least as long.
  std::unique_ptr<connectors::host::ConnectorConfigurationSerializer> configuration(
      connectors::host::Configuration* instance, std::optional<Value> data, bool partial) override;
  std::unique_ptr<connectors::host::ConfigurationListSerializer> configurations(
      std::vector<connectors::host::Configuration> records) override;
  std::unique_ptr<connectors::host::ConnectorDetailSerializer> connector_detail(
      connectors::host::Connector* instance, std::optional<Value> data, bool partial) override;
  std::unique_ptr<connectors::host::ExecuteActionSerializer> execute_action(Value data) override;
};

}  // namespace integrations::test_host
