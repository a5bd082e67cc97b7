// Applying an agent's acknowledgement on the master: the module's handler, or for the health
// answers the targeted update of the request record.
#include "integrations/embedded_node/master_receiver.hpp"

#include "integrations/connectors/helper.hpp"
#include "integrations/connectors/host_access.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

namespace integrations::embedded_node {

namespace {

namespace host = connectors::host;
using connectors::SelfOperations;
using host::Value;

// Pairs the name of a host constant with the function that applies that acknowledgement. The
// functions share one signature so that receive() can call whichever row of kHandled matches;
// those whose handler takes no verb leave that parameter unnamed.
struct Acknowledgement {
  std::string_view name;  // the host constant naming it
  void (*apply)(const SelfOperations& self, Value& payload, Value& status, const Value& verb);
};

// Both kConfigureConnector and kConfigurationUpdate lead here. The handler is not told which of
// the two names arrived; it gets the payload, the status and the verb.
void configuration(const SelfOperations& self, Value& payload, Value& status, const Value& verb) {
  self.connector_config_ack(payload, status, verb);
}

void configuration_removal(const SelfOperations& self, Value& payload, Value& status,
                           const Value&) {
  self.delete_connector_config_ack(payload, status);
}

void install(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  self.connector_install_ack(payload, status);
}

void detail_update(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  self.connector_update_ack(payload, status);
}

void uninstall(const SelfOperations& self, Value& payload, Value& status, const Value&) {
  self.connector_uninstall_ack(payload, status);
}

// The rows hold names of constants, not the text that arrives in a message; receive() resolves
// each through the host before comparing. A new acknowledgement needs a row here, or receive()
// ends in std::invalid_argument.
constexpr std::array<Acknowledgement, 6> kHandled{{
    {connectors::ack::kConfigureConnector, configuration},
    {connectors::ack::kConfigurationUpdate, configuration},
    {connectors::ack::kConfigurationRemoved, configuration_removal},
    {connectors::ack::kInstallConnector, install},
    {connectors::ack::kUpdateConnector, detail_update},
    {connectors::ack::kUninstallConnector, uninstall},
}};

bool is_health_answer(const host::Host& platform, const std::string& name) {
  return platform.constants->get(connectors::ack::kHealthCheck) == name ||
         platform.constants->get(connectors::ack::kAgentHealthCheck) == name;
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

}  // namespace

void MasterReceiver::receive(const std::string& name, const Value& verb, Value payload) {
  const connectors::ConnectorsModule& module = node_.module();
  const host::Host& platform = module.host();
  // Tested before the table because the health answers have no row in kHandled and would otherwise
  // be refused as unknown names.
  if (is_health_answer(platform, name)) {
    record_health_answer(platform, payload);
    return;
  }
  for (const Acknowledgement& acknowledgement : kHandled) {
    // The first row whose resolved constant equals the name wins, and the return below keeps later
    // rows from being applied too.
    if (platform.constants->get(acknowledgement.name) != name) continue;
    Value status = host::entry_or(payload, "status");
    acknowledgement.apply(SelfOperations(module), payload, status, verb);
    return;
  }
  // When the call comes from deliver_pending(), this text ends up as the failure of the passed
  // message and in the receiving node's log.
  throw std::invalid_argument("no acknowledgement is named " + name);
}

}  // namespace integrations::embedded_node
