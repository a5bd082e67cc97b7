// The master's half of changing a connector's details on a remote agent: the details are saved on
// the master at once, sent as update_connector while the connector's last remote operation has
// finished, and audited. No pending state is written.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <string>

namespace integrations::connectors {

namespace {

using host::Response;

constexpr const char* kNotFinished = "Connector Installation Failed or Ack not received";
constexpr const char* kAuditText = "Updating connector [{0}] version [{1}] on agent [{2}]";

}  // namespace

Response RemoteOperations::connector_detail_update(Value& data, host::Connector& instance,
                                                   const host::HttpRequest* request,
                                                   bool partial) const {
  const host::Host& platform = module().host();
  if (host::entry_or(instance.remote_status, "status") !=
      remote_status_value(platform, "finished")) {
    return Response(message_body(kNotFinished), host::status::HTTP_400_BAD_REQUEST);
  }
  const host::Agent agent_obj = agent_of_record(platform, instance.agent);

  auto serializer = platform.serializers->connector_detail(&instance, data, partial);
  serializer->is_valid(/*raise_exception=*/true);
  serializer->save();

  // Read after the save, the agent afresh: the details may have moved the connector.
  add_connector_identity(data, instance);
  data["agent_id"] = agent_of_record(platform, instance.agent).agent_id;
  // Access rules are the master's business; the agent never sees them.
  data.erase("rbac_info");
  send_request(platform, data, RequestKind::update_connector, agent_obj);

  const std::string audit_message =
      host::format_numbered(kAuditText, instance.name, instance.version, agent_obj.name);
  publish_audit_event(platform, data, "Success",
                      audit_operation(platform, "CONNECTOR_AUDIT_OPERATIONS", "update"),
                      audit_message, request);
  return Response::without_body(host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
