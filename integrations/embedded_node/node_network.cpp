// The network's queue of broadcasts, its routing between nodes and its ordered delivery.
#include "integrations/embedded_node/node_network.hpp"

#include "integrations/connectors/host/message_text.hpp"
#include "integrations/embedded_node/master_receiver.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace integrations::embedded_node {

namespace host = connectors::host;

namespace {

// A log line that cannot be written must not stop the deliveries that follow.
void log_error_quietly(host::Logger& logger, const std::string& line) noexcept {
  try {
    logger.error(line);
  } catch (...) {
    // Nowhere is left to report it.
  }
}

}  // namespace

// What the network keeps for one joined node. The members are initialised in the order they are
// declared, so self_id, agent and master can use the node reference set before them. SELF_ID is
// read once here: a later change of the setting does not alter the routing.
struct NodeNetwork::Member {
  Member(std::string member_name, NodeRole member_role, EmbeddedNode& member_node,
         std::unique_ptr<EmbeddedNode> owned_node)
      : owned(std::move(owned_node)),
        name(std::move(member_name)),
        role(member_role),
        node(member_node),
        self_id(node.module().host().settings->get("SELF_ID")),
        agent(node),
        master(node) {}

  // Null for a node handed in through attach_node(), which the network only references. Being
  // declared first, it is also destroyed last, after the receivers that use the node.
  std::unique_ptr<EmbeddedNode> owned;  // first: the receivers below point into it
  std::string name;
  NodeRole role;
  EmbeddedNode& node;
  Value self_id;
  AgentReceiver agent;
  MasterReceiver master;

  // Goes through the node at each call, so after a load_module() the logger is that of the new
  // module's host.
  host::Logger& logger() const { return *node.module().host().logger; }
};

// Filled on the nodes' sending threads, emptied by deliver_pending(). Shared with the bus
// subscriptions, which live as long as the nodes do.
struct NodeNetwork::Outbox {
  struct Sent {
    std::string from;
    Value fields;
  };

  // The lock is needed because several nodes' threads may broadcast at once, and while
  // deliver_pending() is taking a message out.
  void push(Sent sent) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(sent));
  }
  // Takes the oldest message, or gives nullopt when the queue is empty. The lock is released on
  // return, so a delivery can broadcast again without blocking on this mutex.
  std::optional<Sent> pop() {
    std::lock_guard lock(mutex);
    if (queue.empty()) return std::nullopt;
    Sent next = std::move(queue.front());
    queue.pop_front();
    return next;
  }

  std::mutex mutex;
  std::deque<Sent> queue;
};

NodeNetwork::NodeNetwork() : outbox_(std::make_shared<Outbox>()) {}

// Defined here, where Member is a complete type, because destroying the unique_ptr elements of
// members_ needs its definition.
NodeNetwork::~NodeNetwork() = default;

EmbeddedNode& NodeNetwork::add_node(std::string name, NodeRole role,
                                    embedded_host::EmbeddedHostOptions options) {
  auto owned = std::make_unique<EmbeddedNode>(std::move(options));
  // Taken before the pointer is moved on; the node itself stays where it is, so the reference
  // remains valid.
  EmbeddedNode& node = *owned;
  return join(std::move(name), role, node, std::move(owned));
}

EmbeddedNode& NodeNetwork::attach_node(std::string name, NodeRole role, EmbeddedNode& node) {
  return join(std::move(name), role, node, nullptr);
}

EmbeddedNode& NodeNetwork::join(std::string name, NodeRole role, EmbeddedNode& node,
                                std::unique_ptr<EmbeddedNode> owned) {
  // Built before the checks because they compare its self_id. If one of them throws, the member
  // goes, and with it a node the network was to own.
  auto member = std::make_unique<Member>(std::move(name), role, node, std::move(owned));
  for (const auto& other : members_) {
    if (other->name == member->name) {
      throw std::invalid_argument("a node is already named " + member->name);
    }
    if (role == NodeRole::master && other->role == NodeRole::master) {
      throw std::invalid_argument("the network already has a master, " + other->name);
    }
    if (other->self_id == member->self_id) {
      throw std::invalid_argument("node " + other->name + " already runs agent " +
                                  host::text_of(member->self_id));
    }
  }
  // Subscribed only after the checks have passed, so a refused node leaves no subscription behind.
  // The lambda holds the outbox by shared_ptr and the name by copy, not the network, so an
  // attached node that outlives the network can still broadcast.
  node.platform().bus().subscribe(
      [outbox = outbox_, from = member->name](const embedded_host::BusMessage& message) {
        if (message.kind == "broadcast") outbox->push({from, message.fields});
      });
  members_.push_back(std::move(member));
  return node;
}

EmbeddedNode& NodeNetwork::node(const std::string& name) { return member(name).node; }

NodeNetwork::Member& NodeNetwork::member(const std::string& name) {
  for (const auto& candidate : members_) {
    if (candidate->name == name) return *candidate;
  }
  throw std::out_of_range("no node is named " + name);
}

NodeNetwork::Member* NodeNetwork::member_with_agent(const Value& agent_id) {
  // A message without a target matches no node, not even one whose own SELF_ID is null.
  if (agent_id.is_null()) return nullptr;
  for (const auto& candidate : members_) {
    if (candidate->self_id == agent_id) return candidate.get();
  }
  return nullptr;
}

void NodeNetwork::set_execution_receiver(const std::string& name, ExecutionReceiver receiver) {
  member(name).agent.set_execution_receiver(std::move(receiver));
}

void NodeNetwork::keep_passed(std::size_t limit) {
  kept_limit_ = limit;
  while (passed_.size() > kept_limit_) passed_.pop_front();
}

void NodeNetwork::set_passed_observer(std::function<void(const PassedMessage&)> observer) {
  passed_observer_ = std::move(observer);
}

void NodeNetwork::passed_on(PassedMessage message) {
  if (passed_observer_) passed_observer_(message);
  if (kept_limit_ == 0) return;
  passed_.push_back(std::move(message));
  while (passed_.size() > kept_limit_) passed_.pop_front();
}

// An empty function turns the observer off, since deliver_pending() tests it before each call.
void NodeNetwork::set_delivery_observer(std::function<void()> observer) {
  delivery_observer_ = std::move(observer);
}

void NodeNetwork::settle_background_work() {
  for (const auto& candidate : members_) {
    auto& threads = candidate->node.platform().threads();
    threads.run_pending();
    threads.wait_until_idle();
  }
}

std::size_t NodeNetwork::deliver_pending() {
  std::size_t routed = 0;
  for (;;) {
    settle_background_work();
    auto next = outbox_->pop();
    if (!next) return routed;
    Member& sender = member(next->from);
    const std::string name = next->fields["name"].get<std::string>();
    const bool acknowledgement = name.ends_with("_ack");
    // The master's own acknowledgements report work done on the master itself, but for its own
    // agent's answers to the health requests the master recorded, which complete them.
    if (acknowledgement && sender.role == NodeRole::master &&
        !sender.master.answers_a_request(name, next->fields["payload"])) {
      continue;
    }

    Member* receiver = nullptr;
    if (acknowledgement) {
      for (const auto& candidate : members_) {
        if (candidate->role == NodeRole::master) receiver = candidate.get();
      }
    } else {
      receiver = member_with_agent(next->fields["target"]);
    }

    PassedMessage passed;
    passed.from = sender.name;
    passed.to = receiver ? receiver->name : "";
    passed.name = name;
    passed.method = next->fields["method"].get<std::string>();
    passed.verb = next->fields["verb"];
    passed.payload = std::move(next->fields["payload"]);
    passed.delivered = receiver != nullptr;
    ++routed;
    if (delivery_observer_) delivery_observer_();
    if (!receiver) {
      log_error_quietly(sender.logger(),
                        host::format_numbered("No node runs the target agent {0} of {1}; the "
                                              "message is dropped",
                                              next->fields["target"], name));
      passed_on(std::move(passed));
      continue;
    }
    // The payload is copied only when the message is observed or kept after its delivery.
    const bool wanted = passed_observer_ || kept_limit_ > 0;
    Value payload = wanted ? passed.payload : std::move(passed.payload);
    try {
      if (acknowledgement) {
        receiver->master.receive(name, passed.verb, std::move(payload), sender.self_id);
      } else {
        receiver->agent.receive(name, std::move(payload));
      }
    } catch (const std::exception& error) {
      passed.failure = error.what();
      log_error_quietly(receiver->logger(),
                        host::format_numbered("Delivery of {0} from node {1} failed: {2}", name,
                                              sender.name, error.what()));
    }
    // What the delivery sent is only queued, so it is passed on after this message.
    if (wanted) passed_on(std::move(passed));
  }
}

}  // namespace integrations::embedded_node
