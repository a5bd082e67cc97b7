// The remote configuration removal: the master's configuration marked as being deleted and the
// removal sent to its agent. The record itself goes when the agent acknowledges.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <optional>

namespace integrations::connectors {

host::Response RemoteOperations::delete_connector_config(host::Configuration& instance,
                                                         const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  instance.remote_status = status_only(remote_status_value(platform, "deletion_in_progress"));
  platform.records->save_configuration(instance);

  const std::optional<host::Agent> agent_obj = platform.records->resolve_agent(instance.agent);
  const host::Connector conn_instance = connector_of_configuration(platform, instance);

  Value broadcast_data = Value::object();
  broadcast_data["config_id"] = instance.config_id;
  add_connector_identity(broadcast_data, conn_instance);
  send_request(platform, broadcast_data, RequestKind::configuration_removed, agent_obj);
  audit_configuration_request(
      platform, broadcast_data,
      "Deleting Configuration of connector [{0}] version [{1}] on agent [{2}]", "delete",
      conn_instance, agent_obj, request);

  // Answered with 200 and the record as now stored, not 204: the removal is only under way.
  return host::Response(platform.serializers->configuration(&instance, std::nullopt, false)->data(),
                        host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
