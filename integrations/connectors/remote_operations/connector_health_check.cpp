// The health check of a connector on a remote agent: the request record in progress, the
// health_check message, and the last known health of the configuration in the answer.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

namespace integrations::connectors {

host::Response RemoteOperations::connector_health_check(const Value& config_id,
                                                        const std::string& name,
                                                        const std::string& version,
                                                        const host::HttpRequest* /*request*/,
                                                        std::optional<Value> agent) const {
  const host::Host& platform = module_->host();
  const Value agent_id = agent ? std::move(*agent) : module_->remote_operations_default_agent();

  auto matching = platform.records->connectors_matching(name, version, agent_id);
  // The record and the message name the connector by its id, so without one nothing is recorded.
  if (matching.empty()) {
    throw host::Connector::DoesNotExist(host::format_numbered(
        "Connector {0} version {1} does not exist on agent {2}", name, version, agent_id));
  }
  const host::Connector connector = std::move(matching.front());

  Value heath_check = Value::object();
  heath_check["connector"] = connector.id;
  heath_check["configuration"] = config_id;
  heath_check["agent"] = agent_id;
  heath_check["remote_status"] = status_only(kRequestInProgress);
  heath_check["action"] = request_name(platform, RequestKind::health_check);

  // Looked up before the new request exists, so a request is never its own last known health.
  const auto last_known = platform.records->latest_execute_action(
      config_id, heath_check["action"], remote_status_value(platform, "in_progress"));

  host::ExecuteAction saved;
  auto serializer = save_execute_action_request(platform, heath_check, &saved);
  send_or_store_failure(
      platform,
      [&] {
        const auto target = module_->get_agent_obj(agent_id);
        const Value broadcast_data = connector_request_payload(*serializer, connector);
        send_request(platform, broadcast_data, RequestKind::health_check, target);
      },
      [&](const std::string& text) { store_health_request_failure(platform, saved.id, text); });

  Value response_data = serializer->data();
  if (last_known) {
    response_data["last_known_health_status"] = last_known->result;
    response_data["last_known_health_status_time"] = last_known->modified;
  }
  return host::Response(std::move(response_data), host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
