// Deleting a connector on this node: its package, folder, playbook collections, annotations and
// record, the cluster's share of the work, and the acknowledgement to the master.
#include "integrations/connectors/host/connector_packages.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/connector_removal_steps.hpp"
#include "integrations/connectors/internal/platform_decisions.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <optional>
#include <string>

namespace integrations::connectors {

namespace {

using host::Response;
using host::status::HTTP_204_NO_CONTENT;

// The detail delete reports with GET, not with the request's DELETE: the verb its report has
// always carried, which the master does not read.
constexpr const char* kDetailDeleteReportVerb = verb::kGet;

}  // namespace

std::optional<Response> SelfOperations::connector_detail_delete(
    host::Connector& instance, const Value& remove_rpm, const DetailDeleteOptions& kwargs) const {
  const host::Host& platform = module().host();
  Value broadcast_data = Value::object();
  // Stays empty when the agent cannot be read: the failure is then acknowledged without a
  // target rather than not at all, since the master waits for it.
  std::optional<host::Agent> agent;
  try {
    broadcast_data["name"] = instance.name;
    broadcast_data["version"] = instance.version;
    agent = platform.records->resolve_agent(instance.agent);
    broadcast_data["agent"] = host::value_or_none(agent, &host::Agent::agent_id);

    const std::string rpm_name = host::connector_package_name(instance.name, instance.version);
    const Value remove = module().get_remove_rpm(remove_rpm, rpm_name);

    const bool system_delete = kwargs.system_delete && host::truthy(*kwargs.system_delete);
    if (instance.system && !system_delete) {
      return refusal(
          host::format_percent("Reserved connector '%s' cannot be deleted.", instance.name));
    }

    const Value decision = cluster_decision(platform);
    const Value is_rpm_command = kwargs.is_rpm_command ? *kwargs.is_rpm_command : decision[0];
    const Value& propagated = decision[1];
    const Value& cluster_command = decision[2];
    platform.logger->info(
        host::format_percent("is_rpm_command %s, propagated: %s, cluster_command %s",
                             is_rpm_command, propagated, cluster_command));

    if (!host::truthy(setting(platform, "LW_AGENT")) && !host::truthy(is_rpm_command) &&
        host::truthy(remove)) {
      Value handover = Value::object();
      handover["name"] = instance.name;
      handover["version"] = instance.version;
      handover["rpm_name"] = rpm_name;
      handover["agent"] = broadcast_data["agent"];
      return connector_delete(handover);
    }

    // Refused here, before the hook and the removals, when the folder lies outside the root.
    const std::string folder = platform.utils->get_connector_path(instance.name, instance.version);
    run_delete_hook(platform, instance);

    if (host::truthy(propagated)) {
      // The node that started the deletion owns the record, the platform's side and the
      // acknowledgement; here only this node's copy of the connector goes.
      remove_connector_folder(platform, instance, folder);
      if (!host::truthy(is_rpm_command) && host::truthy(remove)) {
        start_package_removal(module(), instance);
      }
      return std::nullopt;
    }

    if (!host::truthy(setting(platform, "LW_AGENT")))
      remove_playbook_collections(platform, instance);
    remove_from_annotations(platform, instance);
    remove_connector_folder(platform, instance, folder);
    platform.records->delete_connector(instance.id);
    if (host::truthy(host::entry_or(instance.metadata, "rpm_installed", false)) &&
        !host::truthy(is_rpm_command)) {
      start_package_removal(module(), instance);
    }
    if (!host::truthy(setting(platform, "LW_AGENT")) && host::truthy(cluster_command)) {
      publish_cluster_command(platform, cluster_command);
    }

    broadcast_data["_status"] = true;
    broadcast_data["status"] = finished_status(platform, "connector delete successful");
    send_acknowledgement(platform, broadcast_data, RequestKind::uninstall_connector,
                         kDetailDeleteReportVerb, agent);
    return Response::without_body(HTTP_204_NO_CONTENT);
  } catch (const std::exception& error) {
    platform.logger->exception("Destroy:");
    broadcast_data["_status"] = false;
    // Unlike every other failure acknowledgement, this state is literal text, not REMOTE_STATUS.
    broadcast_data["status"] = status_record(kDeleteFailureState, "connector delete failed");
    send_acknowledgement(platform, broadcast_data, RequestKind::uninstall_connector,
                         kDetailDeleteReportVerb, agent);
    return refusal(error.what());
  }
}

}  // namespace integrations::connectors
