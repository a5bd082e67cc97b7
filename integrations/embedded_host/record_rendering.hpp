// How the serializers render a record as a mapping: its fields in the order of the record's field
// list, which is the order the serializers document. An agent is rendered as its agent_id, a
// connector reference as its id, the key under "id" and as none for a record not yet stored.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

namespace integrations::embedded_host {

connectors::host::Value render_configuration(const connectors::host::Configuration& configuration);
connectors::host::Value render_connector(const connectors::host::Connector& connector);
connectors::host::Value render_execute_action(const connectors::host::ExecuteAction& request);

// The entries of `input` that a serializer knows, in the order of its rendering `shape`: what a
// serializer shows before it has validated anything or been given a record.
connectors::host::Value known_entries(const connectors::host::Value& input,
                                      const connectors::host::Value& shape);

}  // namespace integrations::embedded_host
