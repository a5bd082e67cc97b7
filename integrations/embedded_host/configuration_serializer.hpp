// The embedded ConnectorConfigurationSerializer: validates input against the configuration
// fields, saves through the record store and renders the configuration. Its fields are listed in
// record_serializers.hpp.
#pragma once

#include "integrations/connectors/host/serializers.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <optional>

namespace integrations::embedded_host {

class RecordConfigurationSerializer final
    : public connectors::host::ConnectorConfigurationSerializer {
 public:
  RecordConfigurationSerializer(SqliteRecordStore& records,
                                connectors::host::Configuration* instance,
                                std::optional<connectors::host::Value> data, bool partial);

  bool is_valid(bool raise_exception) override;
  connectors::host::Configuration save() override;
  connectors::host::Value data() override;

 private:
  SqliteRecordStore& records_;
  connectors::host::Configuration* instance_;
  std::optional<connectors::host::Value> input_;
  bool partial_;
  // The record as it will be stored, once the input has been accepted.
  std::optional<connectors::host::Configuration> validated_;
  // The record as last saved: the validated one itself while it is the one saved, so that a save
  // copies no record it does not hand out; kept apart once the input is validated again.
  bool validated_is_saved_ = false;
  std::optional<connectors::host::Configuration> saved_;
};

}  // namespace integrations::embedded_host
