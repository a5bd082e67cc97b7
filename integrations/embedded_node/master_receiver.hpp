// MasterReceiver: the embedded host's bus handler for the acknowledgements that reach the master
// from its agents. It lives with the embedded node because it calls the module's acknowledgement
// handlers on the embedded host's records.
//
// - Each acknowledgement becomes the call of its handler of SelfOperations, with the payload,
//   the StatusRecord it carries under "status" and, for the configuration acknowledgement, the
//   acknowledgement's verb as `method`.
// - health_check_ack and agent_health_check_ack answer the ExecuteAction request named by
//   "request_id": the payload becomes its `result` and its remote status leaves the in-progress
//   state (finished when the answer's "_status" is true, failed otherwise), so that the connector
//   health check shows it as the last known health.
// - An acknowledgement is applied only for the agent that sent it: when the agent it names (the
//   payload's "agent", or "agent_id" in a failed detail update's; for a removal also the agent of
//   the copy its config_id names; for an install without "agent" this node's own; for a health
//   answer the request's agent) is not the sending node's agent, a warning names both and
//   nothing changes.
// - The handlers receive the payload's own StatusRecord, so that a status a handler rewrites is
//   the one its notification's payload carries.
// - An acknowledgement that cannot be applied leaves the master as it was, except where that
//   state would never end: the sending agent's health request still in progress is answered
//   failed (disconnected, with the error's text), and its connector still being installed is
//   stored installation_failed, which a retried install accepts. Each on an attempt of its own,
//   before the failure is raised.
#pragma once

#include "integrations/connectors/host/node_message_table.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/embedded_node/embedded_node.hpp"

#include <string>

namespace integrations::embedded_node {

class MasterReceiver {
 public:
  // The node must outlive every receive().
  explicit MasterReceiver(EmbeddedNode& node) : node_(node) {}

  // Applies the acknowledgement `name` sent with `verb` by the node whose own agent (its SELF_ID)
  // is `sender_agent`. Raises what the handler raises; a name that is no acknowledgement raises
  // std::invalid_argument, and a health answer naming no request the master holds raises
  // ExecuteAction::DoesNotExist.
  void receive(const std::string& name, const connectors::host::Value& verb,
               connectors::host::Value payload, const connectors::host::Value& sender_agent);

  // Whether this receiver applies the acknowledgement of a request of `kind`: a health answer by
  // the request record's update, any other by the module's handler.
  static bool applies(connectors::host::RequestKind kind);

  // Whether `name` with `payload` answers a health request recorded on the master: one that the
  // master's own agent answers is applied here too.
  bool answers_a_request(const std::string& name, const connectors::host::Value& payload) const;

 private:
  void apply(const std::string& name, const connectors::host::Value& verb,
             connectors::host::Value& payload, const connectors::host::Value& sender_agent);
  void end_what_waits(const std::string& name, const connectors::host::Value& payload,
                      const connectors::host::Value& sender_agent, const std::string& text);

  EmbeddedNode& node_;
};

}  // namespace integrations::embedded_node
