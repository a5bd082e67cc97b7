// The health check of a remote agent: the request record in progress and the agent_health_check
// message.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

namespace integrations::connectors {

Value RemoteOperations::agent_health_check(const Value& data) const {
  const host::Host& platform = module_->host();
  const Value self_id = setting(platform, "SELF_ID");
  const Value agent_id = host::entry_or(data, "agent", self_id);

  const host::Agent agent = addressed_agent(platform, agent_id);

  Value heath_check = Value::object();
  heath_check["agent"] = agent_id;
  heath_check["remote_status"] = status_only(kRequestInProgress);
  // The agent's check is recorded under the connector health check's action name.
  heath_check["action"] = request_name(platform, RequestKind::health_check);

  host::ExecuteAction saved;
  auto serializer = save_execute_action_request(platform, heath_check, &saved);
  send_or_store_failure(
      platform,
      [&] {
        Value broadcast_data = serializer->data();
        broadcast_data["agent"] = agent_id;
        add_request_id(broadcast_data);
        send_request(platform, broadcast_data, RequestKind::agent_health_check, agent);
      },
      [&](const std::string& text) { store_health_request_failure(platform, saved.id, text); });
  return serializer->data();
}

}  // namespace integrations::connectors
