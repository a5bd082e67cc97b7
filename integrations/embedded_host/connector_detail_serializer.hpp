// The embedded ConnectorDetailSerializer: validates input against the connector fields, saves
// through the record store and renders the connector. Its fields are listed in
// record_serializers.hpp.
#pragma once

#include "integrations/connectors/host/serializers.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <optional>

namespace integrations::embedded_host {

class RecordConnectorDetailSerializer final : public connectors::host::ConnectorDetailSerializer {
 public:
  // `partial` changes nothing: an update names only the fields it changes either way.
  RecordConnectorDetailSerializer(SqliteRecordStore& records, connectors::host::Connector* instance,
                                  std::optional<connectors::host::Value> data, bool partial);

  bool is_valid(bool raise_exception) override;
  connectors::host::Connector save() override;
  connectors::host::Value data() override;

 private:
  SqliteRecordStore& records_;
  connectors::host::Connector* instance_;
  std::optional<connectors::host::Value> input_;
  std::optional<connectors::host::Connector> validated_;
  // The record as last saved: the validated one itself while it is the one saved, so that a save
  // copies no record it does not hand out; kept apart once the input is validated again.
  bool validated_is_saved_ = false;
  std::optional<connectors::host::Connector> saved_;
};

}  // namespace integrations::embedded_host
