// Applying on the master an agent's acknowledgement of a connector install: a finished install is
// recorded with its configurations, any other outcome is stored on the master's record, and the
// outcome is notified.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/internal/local_operations/package_request_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

namespace {

using acknowledgement_steps::find_entry;
using acknowledgement_steps::reports;
using acknowledgement_steps::store_remote_status;
using package_request_steps::first_connector;
using package_request_steps::requested_agent;

constexpr const char* kInsertFailure =
    "Error occurred while updating the remote connector {0} of agent {1}";
constexpr const char* kNotifyText = "Installed  connector {0} version {1} on agent {2}";

// The master's record that the acknowledgement names; an acknowledgement without "agent" comes
// from this node's own agent.
std::optional<host::Connector> acknowledged_connector(const host::Host& platform,
                                                      const Value& data) {
  return first_connector(platform, host::entry_or(data, "name"), host::entry_or(data, "version"),
                         requested_agent(platform, data));
}

}  // namespace

void SelfOperations::connector_install_ack(Value& data, Value& status) const {
  const host::Host& platform = module().host();
  if (refused_for_nesting(platform, acknowledgement_of(RequestKind::install_connector), data,
                          status))
    return;
  Value own_info = Value::object();
  Value* info_entry = find_entry(data, "info");
  Value& info = info_entry != nullptr ? *info_entry : own_info;
  const Value config = host::entry_or(data, "config", Value::array());
  const Value agent = host::entry_or(data, "agent");
  // Only a finished install needs what the agent tells of the package; any other outcome is
  // stored whatever its info holds.
  const auto describe = [&] {
    if (!info.is_object()) return;
    // The package's info holds its whole schema, which the mapping's growth would copy.
    if (!info.contains("agent")) host::make_room(info, 2);
    info["remote_status"] = status;
    info["agent"] = agent;
  };
  describe();

  if (reports(platform, status, "finished")) {
    try {
      if (!info.is_object()) {
        throw std::invalid_argument(std::string("the acknowledged info is not a mapping but ") +
                                    info.type_name());
      }
      platform.utils->insert_connector(info, config, /*raise_exception=*/true);
    } catch (const std::exception& error) {
      const std::string error_message =
          host::format_numbered(kInsertFailure, host::entry_or(data, "name"), agent);
      platform.logger->error(host::format_numbered("{0} ERROR:: {1}", error_message, error.what()));
      // The install is not recorded, so it is not finished: left in progress, the master's
      // record would refuse every later install and configuration of the connector.
      status["status"] = remote_status_value(platform, "installation_failed");
      status["message"] = error.what();
      describe();
      if (auto record = acknowledged_connector(platform, data)) {
        store_remote_status(platform, *record, status);
      }
    }
  } else {
    auto conn_instance = acknowledged_connector(platform, data);
    if (!conn_instance) {
      throw host::Connector::DoesNotExist(
          "Connector " + host::text_of(host::entry_or(data, "name")) + " version " +
          host::text_of(host::entry_or(data, "version")) + " is not recorded on this node");
    }
    if (reports(platform, status, "failed") && host::truthy(conn_instance->remote_status) &&
        host::entry_or(conn_instance->remote_status, "status") ==
            remote_status_value(platform, "installation_in_progress")) {
      status["status"] = remote_status_value(platform, "installation_failed");
      describe();
    }
    store_remote_status(platform, *conn_instance, status);
  }

  const std::string notify_message = host::format_numbered(
      kNotifyText, host::entry_or(data, "name"), host::entry_or(data, "version"), agent);
  publish_notification(platform, data, status, notify_message, agent, "Install",
                       kConnectorNotifyEntity);
}

}  // namespace integrations::connectors
