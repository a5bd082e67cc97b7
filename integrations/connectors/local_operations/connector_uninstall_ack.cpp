// Applying on the master an agent's acknowledgement of a connector uninstall: a finished one
// deletes the master's records, a failed one is stored on the record (an uninstall in progress
// becoming uninstall_failed), and every acknowledgement of a known connector is notified.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <string>

namespace integrations::connectors {

namespace {

using acknowledgement_steps::reported_state;
using acknowledgement_steps::store_remote_status;

constexpr const char* kAlreadyUninstalled =
    "Connector {0} version {1} on agent {2}  has already been uninstalled";
constexpr const char* kStoreFailure = "Error while deleting the connector {0} v{1} of  agent {2}";
constexpr const char* kNotifyText = "Uninstalled  connector {0} version {1} on agent {2}";

// A failed delete on the agent reports its own literal state; read as the failed value, it moves
// the record out of uninstall_in_progress instead of leaving it there for ever.
bool reports_failure(const host::Host& platform, const Value& state) {
  return state == remote_status_value(platform, "failed") || state == kDeleteFailureState;
}

}  // namespace

void SelfOperations::connector_uninstall_ack(const Value& data, Value& status) const {
  const host::Host& platform = module().host();
  if (refused_for_nesting(platform, acknowledgement_of(RequestKind::uninstall_connector), data,
                          status))
    return;
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  const Value agent = host::entry_or(data, "agent");

  auto connector_query = platform.records->connectors_matching(name, version, agent);
  if (connector_query.empty()) {
    platform.logger->warn(host::format_numbered(kAlreadyUninstalled, name, version, agent));
    return;
  }
  try {
    const Value state = reported_state(status);
    if (state == remote_status_value(platform, "finished")) {
      platform.records->delete_connectors_matching(name, version, agent);
    } else if (reports_failure(platform, state)) {
      host::Connector& conn_instance = connector_query.front();
      if (host::truthy(conn_instance.remote_status) &&
          host::entry_or(conn_instance.remote_status, "status") ==
              remote_status_value(platform, "uninstall_in_progress")) {
        status["status"] = remote_status_value(platform, "uninstall_failed");
      }
      store_remote_status(platform, conn_instance, status);
    }
  } catch (const std::exception& error) {
    const std::string error_message = host::format_numbered(kStoreFailure, name, version, agent);
    platform.logger->error(host::format_numbered("{0} Error:: {1}", error_message, error.what()));
  }

  const std::string notify_message = host::format_numbered(kNotifyText, name, version, agent);
  publish_notification(platform, data, status, notify_message, agent, "Uninstall",
                       kConnectorNotifyEntity);
}

}  // namespace integrations::connectors
