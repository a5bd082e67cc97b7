// The requests an agent carries out for the master, one entry each: the action's name, the
// acknowledgement the master waits for, the call of the local operation (with the master's
// identities mapped to this node's records) and the failed acknowledgement the receiver sends
// when that call cannot acknowledge for itself.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace integrations::embedded_node {

using connectors::host::Value;

// What every request's handling uses on the receiving node.
struct AgentContext {
  const connectors::ConnectorsModule& module;
  const connectors::host::Host& host;
  Value self_id;                                     // this node's own agent, as SELF_ID names it
  std::optional<connectors::host::Agent> own_agent;  // its record, target of the acknowledgements
};

// The record a request names is not on this node; its text says which.
class MissingRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AgentRequest {
  std::string_view action;           // the host constant naming the request
  std::string_view acknowledgement;  // the host constant naming its acknowledgement
  // Calls the local operation on `payload` (the request as received, password values already in
  // clear where the operation wants them) and returns its answer, or nullopt when it gave none.
  // Raises MissingRecord before any call when the named record is missing here.
  std::optional<connectors::host::Response> (*carry_out)(const AgentContext& context,
                                                         Value& payload);
  // Sends the failed acknowledgement of `request` (as received) with `message`.
  void (*acknowledge_failure)(const AgentContext& context, const Value& request,
                              const std::string& message);
};

std::span<const AgentRequest> agent_requests();

}  // namespace integrations::embedded_node
