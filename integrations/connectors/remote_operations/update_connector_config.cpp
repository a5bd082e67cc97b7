// The remote configuration update: the requested changes stored on the master as pending and
// sent to the configuration's agent.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <optional>

namespace integrations::connectors {

host::Response RemoteOperations::update_connector_config(host::Configuration& instance, Value& data,
                                                         bool /*partial*/,
                                                         const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  // Refused before the first read, which copies; nothing is stored, sent or audited.
  if (too_deep(data)) return refusal(too_deep_request_text());
  data["remote_status"] = status_only(remote_status_value(platform, "in_progress"));
  const host::Connector conn_instance = connector_of_configuration(platform, instance);

  if (data.contains("config")) {
    // A password the request leaves out or sends masked stands for the stored one. The carried
    // values are clear until encrypted, so the caller's mapping only receives the encrypted form.
    Value config = data["config"];
    platform.utils->update_pwd_field(config, instance.config, conn_instance.config_schema);
    platform.utils->encrypt_password(conn_instance.config_schema, config);
    data["config"] = std::move(config);
  } else {
    Value no_config;
    platform.utils->encrypt_password(conn_instance.config_schema, no_config);
  }

  // The master validates every update as partial, whatever its caller asked for.
  auto serializer = platform.serializers->configuration(&instance, data, /*partial=*/true);
  serializer->is_valid(/*raise_exception=*/true);
  serializer->save();

  const std::optional<host::Agent> agent_obj = platform.records->resolve_agent(instance.agent);
  Value broadcast_data = serializer->data();
  add_connector_identity(broadcast_data, conn_instance);
  send_request(platform, broadcast_data, RequestKind::configuration_update, agent_obj);
  audit_configuration_request(
      platform, data, "Updating Configuration of connector [{0}] version [{1}] on agent [{2}]",
      "update", conn_instance, agent_obj, request);
  return host::Response(serializer->data(), host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
