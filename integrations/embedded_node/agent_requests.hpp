// The requests an agent carries out for the master, one entry per request kind of the message
// table that the module carries out (its request and acknowledgement names come from the table's
// row): the call of the local operation (with the master's identities mapped to this node's
// records) and the failed acknowledgement the receiver sends when that call cannot acknowledge
// for itself.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/connectors/host/node_message_table.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace integrations::embedded_node {

using connectors::host::Value;

// What every request's handling uses on the receiving node.
struct AgentContext {
  const connectors::ConnectorsModule& module;
  const connectors::host::Host& platform;
  Value self_id;                                     // this node's own agent, as SELF_ID names it
  std::optional<connectors::host::Agent> own_agent;  // its record, target of the acknowledgements
};

// The record a request names is not on this node; its text says which.
class MissingRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AgentRequest {
  connectors::host::RequestKind kind;
  // Calls the local operation on `payload` (the request as received, password values already in
  // clear where the operation wants them) and returns its answer, or nullopt when it gave none.
  // Raises MissingRecord before any call when the named record is missing here.
  std::optional<connectors::host::Response> (*carry_out)(const AgentContext& context,
                                                         Value& payload);
  // Sends the failed acknowledgement of `request` (as received) with `message`.
  void (*acknowledge_failure)(const AgentContext& context, const Value& request,
                              const std::string& message);
};

// The entry of `kind`, or null when this node carries no such request out (a kind whose carrier
// is outside the module has none).
const AgentRequest* agent_request(connectors::host::RequestKind kind);

}  // namespace integrations::embedded_node
