// The execution of a connector action on a remote agent: the request record in progress with the
// whole action request, the execute_action message, and the audit event when the request asks
// for one.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

namespace integrations::connectors {

namespace {

// Looks up the connector, saves a request record, sends a payload built from that record and
// answers with the record's data. The order matters: the payload needs the id of the saved record,
// and auditing comes last, so a failure there undoes neither the save nor the send.
constexpr const char* kAuditMessage =
    "Executing action [{0}] of connector [{1}] version [{2}] on agent [{3}]";

// Returns a reference into the caller's optional, so `target` must outlive its use. It is called
// only when an audit is requested; otherwise an empty target raises nothing here.
const host::Agent& audited_agent(const std::optional<host::Agent>& target, const Value& agent_id) {
  if (!target) {
    throw host::Agent::DoesNotExist("no agent has the agent_id " + host::text_of(agent_id) +
                                    " to name in the audit message");
  }
  return *target;
}

}  // namespace

host::Response RemoteOperations::execute_connector_action(const Value& config_id,
                                                          const Value& input_data,
                                                          const Value& agent,
                                                          const host::HttpRequest* request) const {
  const host::Host& platform = module_->host();
  const Value connector_name = host::entry_or(input_data, "connector");
  const Value connector_version = host::entry_or(input_data, "version");
  const host::Connector connector =
      platform.records->get_connector(connector_name, connector_version, agent);

  Value action_data = Value::object();
  action_data["connector"] = connector.id;
  action_data["configuration"] = config_id;
  action_data["agent"] = agent;
  action_data["remote_status"] = kRequestInProgress;
  action_data["action"] = request_name(platform, RequestKind::execute_action);
  action_data["request_payload"] = input_data;

  auto serializer = save_execute_action_request(platform, std::move(action_data));
  const auto target = module_->get_agent_obj(agent);
  const Value broadcast_data = connector_request_payload(*serializer, connector);
  send_request(platform, broadcast_data, RequestKind::execute_action, target);

  if (host::truthy(host::entry_or(input_data, "audit"))) {
    const std::string audit_message =
        host::format_numbered(kAuditMessage, host::entry_or(input_data, "operation"),
                              connector.name, connector.version, audited_agent(target, agent).name);
    publish_audit_event(platform, serializer->data(), "Success",
                        audit_operation(platform, "CONNECTOR_AUDIT_OPERATIONS", "execute"),
                        audit_message, request);
  }
  return host::Response(serializer->data(), host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
