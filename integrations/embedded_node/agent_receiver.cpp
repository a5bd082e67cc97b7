// Receiving a request on an agent: the local operation, and the failed acknowledgement when the
// operation could not send one.
#include "integrations/embedded_node/agent_receiver.hpp"

#include "integrations/connectors/host/message_text.hpp"
#include "integrations/embedded_node/agent_requests.hpp"

#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace integrations::embedded_node {

namespace host = connectors::host;
using host::Value;

// Counts only ever grow, so receive() can tell whether a name was broadcast during an operation by
// comparing the count before and after. The mutex lets the bus subscription add while receive()
// reads.
class AgentReceiver::SentNames {
 public:
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++counts_[name];
  }
  // A name never broadcast counts as 0 and gets no entry.
  std::size_t count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(name);
    return found == counts_.end() ? 0 : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
};

namespace {

// What a name received stands for: one of the requests, an execution request, or nothing.
struct Identified {
  const AgentRequest* request = nullptr;
  bool execution = false;
};

// What a row of the message table stands for on this node. A kind the module carries out but
// no entry of the agent's requests does is a fault of this node's wiring, not of the message.
Identified identified_as(const host::NodeMessage& message, const std::string& name) {
  if (message.carrier == host::Carrier::outside_module) return {nullptr, true};
  const AgentRequest* request = agent_request(message.kind);
  if (request == nullptr) throw std::logic_error("no receiver on this node carries out " + name);
  return {request, false};
}

// Tells the request by the host's names for the requests of the message table. A name the host
// cannot give at the moment (a store busy for a moment) is read once more after the others,
// before the received name is given up as no request: an unread name must not leave a request
// unacknowledged. A second failure is raised.
Identified identify(const host::Host& platform, const std::string& name) {
  std::vector<const host::NodeMessage*> unread;
  for (const host::NodeMessage& message : host::kNodeMessages) {
    bool named = false;
    try {
      named = platform.constants->get(message.request) == name;
    } catch (const std::exception&) {
      unread.push_back(&message);
    }
    if (named) return identified_as(message, name);
  }
  for (const host::NodeMessage* message : unread) {
    if (platform.constants->get(message->request) == name) return identified_as(*message, name);
  }
  throw std::invalid_argument("no request is named " + name);
}

// The text of an answer that refused the request, if it has one.
std::string refusal_text(const std::optional<host::Response>& answer, const std::string& name,
                         const Value& self_id) {
  if (answer && answer->body && answer->body->is_object() && answer->body->contains("message")) {
    return host::text_of((*answer->body)["message"]);
  }
  return host::format_numbered("The request {0} ended on agent {1} without an acknowledgement",
                               name, self_id);
}

}  // namespace

AgentReceiver::AgentReceiver(EmbeddedNode& node)
    : node_(node), sent_(std::make_shared<SentNames>()) {
  // The subscription captures its own share of the counts and not `this`, so a message arriving
  // after the receiver is gone still finds them.
  node_.platform().bus().subscribe([sent = sent_](const embedded_host::BusMessage& message) {
    if (message.kind != "broadcast") return;
    sent->add(message.fields["name"].get<std::string>());
  });
  execution_receiver_ = [&node](const std::string& name, const Value& payload) {
    node.module().host().logger->info(
        host::format_numbered("Received {0} request {1}; no receiver on this node carries it out",
                              name, host::entry_or(payload, "request_id")));
  };
}

void AgentReceiver::set_execution_receiver(ExecutionReceiver receiver) {
  execution_receiver_ = std::move(receiver);
}

void AgentReceiver::receive(const std::string& name, Value payload) {
  const connectors::ConnectorsModule& module = node_.module();
  const host::Host& platform = module.host();
  // The operation works on its own copy; a failed acknowledgement carries the request as it came,
  // its passwords still encrypted.
  const Value received = payload;
  AgentContext context{module, platform, nullptr, std::nullopt};
  bool self_id_read = false;
  bool own_agent_read = false;
  const AgentRequest* request = nullptr;
  std::size_t acknowledged_before = 0;
  std::string acknowledgement;
  bool carried_out = false;

  std::optional<host::Response> answer;
  std::exception_ptr failure;
  std::string failure_text;
  // Every look-up is inside: once the request is known, whatever fails is acknowledged as failed.
  try {
    const Identified identified = identify(platform, name);
    if (identified.execution) {
      execution_receiver_(name, payload);
      return;
    }
    request = identified.request;
    context.self_id = platform.settings->get("SELF_ID");
    self_id_read = true;
    context.own_agent = platform.records->first_agent(context.self_id);
    own_agent_read = true;
    acknowledgement = platform.constants->get(host::node_message(request->kind).acknowledgement);
    acknowledged_before = sent_->count(acknowledgement);
    carried_out = true;
    answer = request->carry_out(context, payload);
  } catch (const MissingRecord& missing) {
    failure_text = missing.what();
    platform.logger->error(failure_text);
  } catch (const std::exception& error) {
    failure = std::current_exception();
    failure_text = error.what();
  }
  // An install or removal acknowledges when its background work ends.
  node_.platform().threads().run_pending();
  node_.platform().threads().wait_until_idle();

  // A name that is no request, or that the host could not tell, has no acknowledgement to send.
  if (request == nullptr) std::rethrow_exception(failure);
  if (!carried_out || sent_->count(acknowledgement) == acknowledged_before) {
    // What could not be read before is read once more, so that the master can apply the
    // acknowledgement to this node's records; what still fails is sent as unknown.
    if (!self_id_read) {
      try {
        context.self_id = platform.settings->get("SELF_ID");
        self_id_read = true;
      } catch (const std::exception&) {
      }
    }
    if (self_id_read && !own_agent_read) {
      try {
        context.own_agent = platform.records->first_agent(context.self_id);
      } catch (const std::exception&) {
      }
    }
    if (failure_text.empty()) failure_text = refusal_text(answer, name, context.self_id);
    request->acknowledge_failure(context, received, failure_text);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace integrations::embedded_node
