// The rule that hands a change about a notification-based connector to the cluster's active
// primary node instead of carrying it out here, shared by the configuration operations and the
// connector detail update.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <functional>
#include <optional>
#include <string>

namespace integrations::connectors {

using host::Value;

// When the connector's ingestion modes are read relative to the rule's other tests.
enum class ModesRead { after_lw_agent_test, after_primary_test };

// The connector's metadata "ingestion_modes", or an empty list when absent; a metadata that is
// not a mapping raises.
Value ingestion_modes_of(const host::Connector& connector);

// Applies the rule. Returns the answer to give (HTTP 200 with the primary's answer) when the
// request is forwarded, nullopt when the operation goes on. `read_modes` is called at the moment
// the rule needs the modes; `verb` is none for a forwarding that names no verb (the connector
// health check); `body_data` is null for a forwarding without a body ("DELETE", the health
// check), otherwise the request data, encoded as JSON text only when the request is forwarded.
// Raises what the rule raises.
std::optional<host::Response> forward_to_primary(const host::Host& platform, ModesRead when,
                                                 const std::function<Value()>& read_modes,
                                                 const host::HttpRequest* request,
                                                 const std::optional<std::string>& verb,
                                                 const Value* body_data);

}  // namespace integrations::connectors
