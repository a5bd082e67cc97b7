// The annotation service of a single node without annotations.
#include "integrations/embedded_host/single_node_annotations.hpp"

namespace integrations::embedded_host {

void SingleNodeAnnotations::remove_connector_from_annotation(
    const connectors::host::Value& /*connector_id*/, const connectors::host::Value& /*operation*/) {
}

}  // namespace integrations::embedded_host
