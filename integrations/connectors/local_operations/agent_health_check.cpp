// The agent health check on this node: this node's release version and clock as the health of a
// known agent, acknowledged to the master as agent_health_check_ack.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

namespace integrations::connectors {

AgentHealthResult SelfOperations::agent_health_check(Value& data) const {
  const host::Host& platform = module_->host();
  const Value agent_id = host::entry_or(data, "agent");
  const auto agent = platform.records->first_agent(agent_id);
  if (!agent) return host::Response::without_body(host::status::HTTP_404_NOT_FOUND);

  Value health = Value::object();
  health["version"] = setting(platform, "RELEASE_VERSION");
  health["sync_time"] = platform.runtime->now_seconds();
  health["health_status"] = {{"status", "Agent Available"}};

  data["status"] = health;
  data["_status"] = true;
  send_acknowledgement(platform, data, RequestKind::agent_health_check, agent);
  return health;
}

}  // namespace integrations::connectors
