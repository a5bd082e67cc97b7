// The embedded ExecuteActionSerializer: always creates a new execute-action request from its
// input, stamped with the time of the save. Its fields are listed in record_serializers.hpp.
#pragma once

#include "integrations/connectors/host/record_store.hpp"
#include "integrations/connectors/host/runtime.hpp"
#include "integrations/connectors/host/serializers.hpp"

#include <optional>

namespace integrations::embedded_host {

class RecordExecuteActionSerializer final : public connectors::host::ExecuteActionSerializer {
 public:
  RecordExecuteActionSerializer(connectors::host::RecordStore& records,
                                connectors::host::Runtime& runtime, connectors::host::Value data);

  bool is_valid(bool raise_exception) override;
  connectors::host::ExecuteAction save() override;
  connectors::host::Value data() override;

 private:
  connectors::host::RecordStore& records_;
  connectors::host::Runtime& runtime_;
  connectors::host::Value input_;
  std::optional<connectors::host::ExecuteAction> validated_;
  std::optional<connectors::host::ExecuteAction> saved_;
};

}  // namespace integrations::embedded_host
