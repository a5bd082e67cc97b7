// Applying on the master an agent's acknowledgement of a connector detail update: the reported
// StatusRecord, success or failure alike, is stored on the master's record and notified.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <optional>
#include <string>

namespace integrations::connectors {

namespace {

using acknowledgement_steps::store_remote_status;
using acknowledgement_steps::take_entry;

constexpr const char* kAlreadyDeleted =
    "Connector {0} version {1} on agent {2} has already been deleted";
constexpr const char* kStoreFailure = "Error while deleting the connector {0} v{1} on  agent {2}";
constexpr const char* kNotifyText = "Updated  connector {0} version {1} on agent {2}";

// A success payload names the connector by its rendered fields; a failure payload is the request
// the agent received, which names it under the request's own keys. Both forms leave the payload.
Value take_either(Value& data, const std::optional<Value>& first, const std::string& other_key) {
  std::optional<Value> other = take_entry(data, other_key);
  if (first) return *first;
  return other.value_or(nullptr);
}

}  // namespace

void SelfOperations::connector_update_ack(Value& data, const Value& status) const {
  const host::Host& platform = module().host();
  if (refused_for_nesting(platform, acknowledgement_of(RequestKind::update_connector), data,
                          status))
    return;
  const std::optional<Value> given_name = take_entry(data, "name");
  const std::optional<Value> given_version = take_entry(data, "version");
  const std::optional<Value> given_agent = take_entry(data, "agent");
  const Value name = take_either(data, given_name, "connector_name");
  const Value version = take_either(data, given_version, "connector_version");
  const Value agent = take_either(data, given_agent, "agent_id");

  auto connector_query = platform.records->connectors_matching(name, version, agent);
  if (connector_query.empty()) {
    platform.logger->warn(host::format_numbered(kAlreadyDeleted, name, version, agent));
    return;
  }
  try {
    store_remote_status(platform, connector_query.front(), status);
  } catch (const std::exception& error) {
    const std::string error_message = host::format_numbered(kStoreFailure, name, version, agent);
    platform.logger->error(host::format_numbered("{0} Error:: {1}", error_message, error.what()));
  }

  const std::string notify_message = host::format_numbered(kNotifyText, name, version, agent);
  publish_notification(platform, data, status, notify_message, agent, "Update",
                       kConnectorNotifyEntity);
}

}  // namespace integrations::connectors
