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

// The table holds keys of the host's constants, not message names, so each key is looked up before
// it is compared. The pointer leads into the static table and needs no release.
const AgentRequest* request_named(const host::Host& platform, const std::string& name) {
  for (const AgentRequest& request : agent_requests()) {
    if (platform.constants->get(request.action) == name) return &request;
  }
  return nullptr;
}

bool is_execution_request(const host::Host& platform, const std::string& name) {
  return platform.constants->get("execute_action") == name ||
         platform.constants->get("agent_upgrade_request") == name;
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
  // Tested before the table look-up: the table has no row for these two, and the look-up would
  // raise for them. No acknowledgement is sent from here.
  if (is_execution_request(platform, name)) {
    execution_receiver_(name, payload);
    return;
  }
  const AgentRequest* request = request_named(platform, name);
  if (request == nullptr) throw std::invalid_argument("no request is named " + name);

  const Value self_id = platform.settings->get("SELF_ID");
  const AgentContext context{module, platform, self_id, platform.records->first_agent(self_id)};
  const std::string acknowledgement = platform.constants->get(request->acknowledgement);
  // Must be read before the operation runs, or an acknowledgement sent by it would be counted on
  // both sides.
  const std::size_t acknowledged_before = sent_->count(acknowledgement);
  // The operation works on its own copy; a failed acknowledgement carries the request as it came,
  // its passwords still encrypted.
  const Value received = payload;

  std::optional<host::Response> answer;
  std::exception_ptr failure;
  std::string failure_text;
  try {
    answer = request->carry_out(context, payload);
  } catch (const MissingRecord& missing) {
    // Only the text is kept and `failure` stays empty, so a missing record is logged and
    // acknowledged as failed but not raised to the caller.
    failure_text = missing.what();
    platform.logger->error(failure_text);
  } catch (const std::exception& error) {
    failure = std::current_exception();
    failure_text = error.what();
  }
  // An install or removal acknowledges when its background work ends.
  node_.platform().threads().run_pending();
  // Also reached after an operation that raised, so work it had already started can still
  // acknowledge before the counts are compared.
  node_.platform().threads().wait_until_idle();

  // With 3 broadcasts before, a count of 4 now means the operation answered for itself, whether
  // with success or failure; still 3 means the failed one is sent here.
  if (sent_->count(acknowledgement) == acknowledged_before) {
    // Empty when nothing was raised, or when the exception had no text; the answer's message or a
    // fixed sentence then stands in.
    if (failure_text.empty()) failure_text = refusal_text(answer, name, self_id);
    request->acknowledge_failure(context, received, failure_text);
  }
  // Raised last, so the acknowledgement has gone out before the caller sees the error.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace integrations::embedded_node
