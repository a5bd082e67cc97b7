// AgentReceiver: the embedded host's bus handler for the requests that reach an agent from the
// master. It lives with the embedded node, not in the module or the embedded host, because it
// calls the module's local operations on the embedded host's records.
//
// - Each request becomes the call of its local operation: configure_connector the local create,
//   configuration_update the update, configuration_removed the delete, install_connector the
//   install, update_connector the detail update, uninstall_connector the detail delete,
//   health_check the connector health check and agent_health_check the agent health check.
// - The master's ids mean nothing here: the agent's own connector is found by name, version and
//   this node's agent, its configuration by config_id and this node's agent, and their ids
//   replace the master's in the data the local operation receives.
// - Password values arrive encrypted under the cluster's shared key; they are decrypted here for
//   the local operation, which encrypts them again as it stores them. They never travel or get
//   logged in clear.
// - The master must never be left waiting: when the record is missing, the local operation
//   raises, or it ends without acknowledging (a reserved connector, a propagated deletion), the
//   receiver sends the failed acknowledgement of that request itself; so it does when one of its
//   own look-ups fails (SELF_ID, this node's agent record, the host's names of the request and
//   its acknowledgement). Background work the operation starts is run to its end first, since an
//   install or removal acknowledges then.
// - A removal of a configuration, or an uninstall of a connector, that this node does not hold
//   has happened: it is acknowledged as finished, so that one whose report failed after the work
//   was done is completed by sending it again.
// - execute_action and agent_upgrade_request are outside the module; they go to the execution
//   receiver, which by default logs that they arrived.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "integrations/embedded_node/embedded_node.hpp"

#include <functional>
#include <memory>
#include <string>

namespace integrations::embedded_node {

// Takes an action execution or an agent upgrade that reached this node: the message's name and
// payload.
using ExecutionReceiver =
    std::function<void(const std::string& name, const connectors::host::Value& payload)>;

class AgentReceiver {
 public:
  // Listens to the node's bus from now on, to see the acknowledgements the node sends. The node
  // must outlive every receive().
  explicit AgentReceiver(EmbeddedNode& node);

  // Carries out the request `name` with `payload`. A failure of the local operation is
  // acknowledged as failed and then raised again, for the caller to log; so is a name that is no
  // request (std::invalid_argument, nothing acknowledged).
  void receive(const std::string& name, connectors::host::Value payload);

  void set_execution_receiver(ExecutionReceiver receiver);

  // The names this node has broadcast since it was joined, counted; shared with the bus
  // subscription, which may outlive the receiver.
  class SentNames;

 private:
  EmbeddedNode& node_;
  std::shared_ptr<SentNames> sent_;
  ExecutionReceiver execution_receiver_;
};

}  // namespace integrations::embedded_node
