// NodeNetwork: a master and its agents, each an embedded node, joined in one process by the
// embedded host's side of the message bus. It is what carries a remote request to the agent that
// runs the connector and the agent's acknowledgement back to the master.
//
// - Each node's SELF_ID setting names its own agent; requests are routed by that name.
// - The network listens to every node's in-process bus and only queues what the nodes broadcast.
//   Nothing is delivered while the operation that sent it runs: deliver_pending() carries the
//   queue out later, in the order the messages were sent, so that a master's handler never runs
//   before the request's audit and answer.
// - Routing: a request (any name not ending in "_ack") goes to the node whose SELF_ID is the
//   message's target agent; an acknowledgement sent by an agent goes to the master. A message
//   whose target no node has is logged on the sender and dropped. An acknowledgement the master
//   sends about its own work stays on the master: it passes between no nodes. Only the master's
//   answer to a health request that it sent its own agent is routed, to the master itself, so
//   that the request record is completed.
// - On the receiving node the agent receiver carries a request out, the master receiver applies
//   an acknowledgement (agent_receiver.hpp, master_receiver.hpp). A delivery that fails is logged
//   on the receiving node and the others go on, even when that log line cannot be written.
// - The network keeps nothing of a message once it is delivered, so that a long run does not grow
//   with its messages. A transcript or test that needs them observes each one as its delivery
//   ends, or asks for a bounded record of the last ones (keep_passed, passed()).
//
// Nodes may be built by the network (it owns them) or handed to it (it references them; they
// must outlive the network's last call, and may outlive the network itself). Calls on the
// network are for one thread at a time; nodes' background threads may broadcast meanwhile.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/embedded_node/agent_receiver.hpp"
#include "integrations/embedded_node/embedded_node.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_node {

using connectors::host::Value;

// One message routed between two nodes, as sent.
struct PassedMessage {
  std::string from;  // the sending node's name
  std::string to;    // the receiving node's name; empty when no node is the target
  std::string name;  // the action or acknowledgement name
  std::string method;
  Value verb = nullptr;  // the HTTP verb, or none
  Value payload = Value::object();
  bool delivered = false;              // false: no node was the target; dropped
  std::optional<std::string> failure;  // the text of what the delivery raised, if it did
};

enum class NodeRole { master, agent };

class NodeNetwork {
 public:
  NodeNetwork();
  ~NodeNetwork();
  NodeNetwork(const NodeNetwork&) = delete;
  NodeNetwork& operator=(const NodeNetwork&) = delete;

  // Builds a node from `options` (its settings with SELF_ID and PASSWORD_KEY, its database, its
  // command runner and log sink) and joins it under `name`. Seed its records and register its
  // connector code through the node returned. One master at most; a name used twice, a second
  // master or a SELF_ID another node has raises std::invalid_argument. Raises what EmbeddedNode
  // raises when it cannot be built.
  EmbeddedNode& add_node(std::string name, NodeRole role,
                         embedded_host::EmbeddedHostOptions options);
  // Joins a node built elsewhere (one whose module is loaded from a recording host, say); the
  // same rules apply.
  EmbeddedNode& attach_node(std::string name, NodeRole role, EmbeddedNode& node);

  // The node joined under `name`; std::out_of_range when there is none.
  EmbeddedNode& node(const std::string& name);

  // Calls `operation` with the module of the node `name` and returns what it returns. What the
  // operation broadcasts is only queued: deliver_pending() carries it out.
  template <typename Operation>
  decltype(auto) call(const std::string& name, Operation&& operation) {
    return std::forward<Operation>(operation)(node(name).module());
  }

  // Delivers the queued messages in the order sent, then those that the deliveries send, until
  // none is left. Before each delivery every node's background work is run to its end (deferred
  // mode) or awaited (detached mode), since an install or removal reports when it ends. Returns
  // the number of messages routed.
  std::size_t deliver_pending();

  // Keeps the last `limit` messages routed from now on in passed() (0, the default, keeps none);
  // a smaller limit drops the oldest kept ones at once.
  void keep_passed(std::size_t limit);
  // The kept messages, in the order sent.
  const std::deque<PassedMessage>& passed() const { return passed_; }

  // Called with each routed message, a dropped one's included, once its delivery has ended, with
  // the failure of the delivery when it raised.
  void set_passed_observer(std::function<void(const PassedMessage&)> observer);

  // The receiver of execute_action and agent_upgrade_request on the node `name`, in place of the
  // default one that logs them.
  void set_execution_receiver(const std::string& name, ExecutionReceiver receiver);

  // Called as each routed message's delivery begins, a dropped one's included: every node's
  // background work has settled. What the nodes log from then until the next call is that
  // delivery's doing, so a transcript can show it per message.
  void set_delivery_observer(std::function<void()> observer);

 private:
  struct Member;
  struct Outbox;

  EmbeddedNode& join(std::string name, NodeRole role, EmbeddedNode& node,
                     std::unique_ptr<EmbeddedNode> owned);
  Member& member(const std::string& name);
  Member* member_with_agent(const Value& agent_id);
  void settle_background_work();
  void passed_on(PassedMessage message);

  std::shared_ptr<Outbox> outbox_;
  std::vector<std::unique_ptr<Member>> members_;
  std::deque<PassedMessage> passed_;
  std::size_t kept_limit_ = 0;
  std::function<void(const PassedMessage&)> passed_observer_;
  std::function<void()> delivery_observer_;
};

}  // namespace integrations::embedded_node
