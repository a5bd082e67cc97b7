// Applying an agent's acknowledgement on the master: the module's handler, or for the health
// answers the targeted update of the request record.
#include "integrations/embedded_node/master_receiver.hpp"

#include "integrations/connectors/helper.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/node_messages.hpp"

#include "integrations/connectors/host/message_text.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace integrations::embedded_node {

namespace {

namespace host = connectors::host;
using connectors::SelfOperations;
using host::RequestKind;
using host::Value;

// The agents whose records an acknowledgement would change, as its handler reads them.
using NamedAgents = std::vector<Value> (*)(const host::Host& platform, const Value& payload);

struct Acknowledgement {
  host::RequestKind kind;  // the request it reports; its row of the message table names it
  void (*apply)(const SelfOperations& self, Value& payload, Value& status, const Value& verb);
  NamedAgents named_agents;
};

void configuration(const SelfOperations& self, Value& payload, Value& status, const Value& verb) {
  // The create path replaces the payload's "status" with the copy's numeric status, so this
  // handler, which only reads the StatusRecord, keeps one of its own.
  const Value reported = status;
  self.connector_config_ack(payload, reported, verb);
}

void configuration_removal(const SelfOperations& self, Value& payload, Value& status,
                           const Value&) {
  self.delete_connector_config_ack(payload, status);
}

void install(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  self.connector_install_ack(payload, status);
}

void detail_update(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  // The handler takes entries out of the payload, which moves the others: it reads a
  // StatusRecord of its own, which it never rewrites.
  const Value reported = status;
  self.connector_update_ack(payload, reported);
}

void uninstall(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  self.connector_uninstall_ack(payload, status);
}

std::vector<Value> payload_agent(const host::Host&, const Value& payload) {
  return {host::entry_or(payload, "agent")};
}

// A failed detail update reports the request it received, which names the agent "agent_id".
std::vector<Value> detail_update_agent(const host::Host&, const Value& payload) {
  if (payload.contains("agent")) return {payload["agent"]};
  return {host::entry_or(payload, "agent_id")};
}

// An install report without "agent" is taken for this node's own agent.
std::vector<Value> install_agent(const host::Host& platform, const Value& payload) {
  if (payload.contains("agent")) return {payload["agent"]};
  return {connectors::setting(platform, "SELF_ID")};
}

// A removal names its copy by config_id alone: the copy's agent, and the payload's when it
// names one.
std::vector<Value> removal_agents(const host::Host& platform, const Value& payload) {
  std::vector<Value> agents;
  if (payload.contains("agent")) agents.push_back(payload["agent"]);
  const auto copy =
      platform.records->first_configuration_with_config_id(host::entry_or(payload, "config_id"));
  if (copy) agents.push_back(host::value_or_none(copy->agent));
  return agents;
}

// The acknowledgements of the requests an agent carries out with a local operation.
constexpr std::array kHandled{
    Acknowledgement{RequestKind::configure_connector, configuration, payload_agent},
    Acknowledgement{RequestKind::configuration_update, configuration, payload_agent},
    Acknowledgement{RequestKind::configuration_removed, configuration_removal, removal_agents},
    Acknowledgement{RequestKind::install_connector, install, install_agent},
    Acknowledgement{RequestKind::update_connector, detail_update, detail_update_agent},
    Acknowledgement{RequestKind::uninstall_connector, uninstall, payload_agent},
};

const Acknowledgement* handled(RequestKind kind) {
  for (const Acknowledgement& acknowledgement : kHandled) {
    if (acknowledgement.kind == kind) return &acknowledgement;
  }
  return nullptr;
}

bool is_health_answer(const host::Host& platform, const std::string& name) {
  for (const host::NodeMessage& message : host::kNodeMessages) {
    if (message.carrier == host::Carrier::health_answer &&
        platform.constants->get(message.acknowledgement) == name) {
      return true;
    }
  }
  return false;
}

// The answer replaces the in-progress state as a StatusRecord, which the last-known-health
// look-up reads by its "status" entry.
void record_health_answer(const host::Host& platform, const Value& payload) {
  const Value request_id = host::entry_or(payload, "request_id");
  // A payload with "_status" true is recorded as "finished", one with "_status" false as "failed".
  const bool healthy = host::truthy(host::entry_or(payload, "_status"));
  const Value remote_status = connectors::status_only(
      connectors::remote_status_value(platform, healthy ? "finished" : "failed"));
  // A false return is taken to mean that no request has this id. Raising here lets the caller
  // learn that the answer was not recorded.
  if (!platform.records->record_execute_action_answer(request_id, payload, remote_status,
                                                      platform.runtime->now_seconds())) {
    throw host::ExecuteAction::DoesNotExist("no request has the id " + host::text_of(request_id));
  }
}

// The first of `named` that is not the sending agent, if any.
std::optional<Value> other_agent(const std::vector<Value>& named, const Value& sender_agent) {
  for (const Value& agent : named) {
    if (agent != sender_agent) return agent;
  }
  return std::nullopt;
}

// The entries of a payload that end_what_waits reads (a health answer's request, an install's
// identity and agent), kept before a handler takes entries out of the payload: the rest, a
// package's info and its configurations say, need not be copied.
Value what_the_fallback_reads(const Value& payload) {
  if (!payload.is_object()) return payload;
  Value kept = Value::object();
  for (const char* key : {"request_id", "name", "version", "agent"}) {
    if (const auto found = payload.find(key); found != payload.end()) kept[key] = *found;
  }
  return kept;
}

}  // namespace

bool MasterReceiver::applies(RequestKind kind) {
  switch (host::node_message(kind).carrier) {
    case host::Carrier::agent_operation:
      return handled(kind) != nullptr;
    case host::Carrier::health_answer:
      return true;
    case host::Carrier::outside_module:
      return false;
  }
  return false;
}

bool MasterReceiver::answers_a_request(const std::string& name, const Value& payload) const {
  return is_health_answer(node_.module().host(), name) && payload.is_object() &&
         !host::entry_or(payload, "request_id").is_null();
}

void MasterReceiver::receive(const std::string& name, const Value& verb, Value payload,
                             const Value& sender_agent) {
  // The handlers take entries out of the payload; the fallback reads it as it came.
  const Value received = what_the_fallback_reads(payload);
  try {
    apply(name, verb, payload, sender_agent);
  } catch (const std::exception& error) {
    end_what_waits(name, received, sender_agent, error.what());
    throw;
  }
}

void MasterReceiver::end_what_waits(const std::string& name, const Value& payload,
                                    const Value& sender_agent, const std::string& text) {
  const host::Host& platform = node_.module().host();
  try {
    if (!payload.is_object()) return;
    if (is_health_answer(platform, name)) {
      const Value request_id = host::entry_or(payload, "request_id");
      const auto request = node_.platform().records().execute_action_with_id(request_id);
      if (request && request->agent == sender_agent &&
          connectors::acknowledgement_steps::reports_quietly(platform, request->remote_status,
                                                             "in_progress")) {
        connectors::store_health_request_failure(platform, request_id, text);
      }
    } else if (platform.constants->get(
                   connectors::acknowledgement_of(RequestKind::install_connector)) == name) {
      const Value agent = install_agent(platform, payload).front();
      if (agent != sender_agent) return;
      for (const auto& connector : platform.records->connectors_matching(
               host::entry_or(payload, "name"), host::entry_or(payload, "version"), agent)) {
        if (connectors::acknowledgement_steps::reports_quietly(platform, connector.remote_status,
                                                               "installation_in_progress")) {
          connectors::store_connector_failure(platform, connector.id, "installation_failed", text);
        }
      }
    }
  } catch (const std::exception& also) {
    platform.logger->error(host::format_numbered(
        "The acknowledgement {0} could not be applied, and what waits for it stays: {1}", name,
        also.what()));
  }
}

void MasterReceiver::apply(const std::string& name, const Value& verb, Value& payload,
                           const Value& sender_agent) {
  const connectors::ConnectorsModule& module = node_.module();
  const host::Host& platform = module.host();
  // An agent answers for its own records only: one that names another agent is not applied.
  const auto refuse_other = [&](const std::vector<Value>& named) {
    const auto other = other_agent(named, sender_agent);
    if (!other) return false;
    platform.logger->warn(host::format_numbered(
        "The acknowledgement {0} from agent {1} names agent {2}; it is not applied", name,
        sender_agent, *other));
    return true;
  };
  if (is_health_answer(platform, name)) {
    const auto request =
        node_.platform().records().execute_action_with_id(host::entry_or(payload, "request_id"));
    if (request && refuse_other({request->agent})) return;
    record_health_answer(platform, payload);
    return;
  }
  for (const Acknowledgement& acknowledgement : kHandled) {
    if (platform.constants->get(host::node_message(acknowledgement.kind).acknowledgement) != name) {
      continue;
    }
    if (refuse_other(acknowledgement.named_agents(platform, payload))) return;
    // The payload's own StatusRecord: where a handler rewrites it (install, uninstall), the
    // payload that the notification carries says the same.
    Value* status =
        payload.is_object() && payload.contains("status") ? &payload["status"] : nullptr;
    Value no_status;
    acknowledgement.apply(SelfOperations(module), payload, status ? *status : no_status, verb);
    return;
  }
  throw std::invalid_argument("no acknowledgement is named " + name);
}

}  // namespace integrations::embedded_node
