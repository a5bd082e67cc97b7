// The embedded host's annotation service. The embedded host runs a single node and keeps no
// playbook annotations of its own, so there is nothing to remove a connector from: the call
// succeeds and changes nothing. A host with a real annotation service supplies its own.
#pragma once

#include "integrations/connectors/host/annotations.hpp"

namespace integrations::embedded_host {

class SingleNodeAnnotations final : public connectors::host::Annotations {
 public:
  void remove_connector_from_annotation(const connectors::host::Value& connector_id,
                                        const connectors::host::Value& operation) override;
};

}  // namespace integrations::embedded_host
