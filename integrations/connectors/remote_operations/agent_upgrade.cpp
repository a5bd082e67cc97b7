// The upgrade of a remote agent: the request record in progress and the agent_upgrade_request
// message with the upgrade file and this node's release version.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

namespace integrations::connectors {

host::Response RemoteOperations::agent_upgrade(const Value& agent_id, const Value& b_upgrade_file,
                                               const Value& hkey) const {
  const host::Host& platform = module_->host();
  const host::Agent agent_instance = addressed_agent(platform, agent_id);

  Value action_data = Value::object();
  action_data["agent"] = agent_id;
  action_data["remote_status"] = kRequestInProgress;
  action_data["action"] = request_name(platform, RequestKind::agent_upgrade_request);
  auto serializer = save_execute_action_request(platform, std::move(action_data));

  Value broadcast_data = serializer->data();
  add_request_id(broadcast_data);
  broadcast_data["upgrade_file_content"] = b_upgrade_file;
  broadcast_data["hkey"] = hkey;
  broadcast_data["action"] = request_name(platform, RequestKind::agent_upgrade_request);
  broadcast_data["master_version"] = setting(platform, "RELEASE_VERSION");
  broadcast_data["name"] = agent_instance.name;
  // Unlike every other request to an agent, the upgrade carries no verb (its row names none).
  send_request(platform, broadcast_data, RequestKind::agent_upgrade_request, agent_instance);
  return host::Response(serializer->data(), host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
