// The host's annotation service, from which a deleted connector is removed.
#pragma once

#include "integrations/connectors/host/value.hpp"

namespace integrations::connectors::host {

class Annotations {
 public:
  virtual ~Annotations() = default;
  // Removes the connector from the annotations of `operation`. Thread-safe; failures reach the
  // caller.
  virtual void remove_connector_from_annotation(const Value& connector_id,
                                                const Value& operation) = 0;
};

}  // namespace integrations::connectors::host
