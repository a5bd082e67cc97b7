// The master's half of uninstalling a connector from a remote agent: mark the record
// uninstall_in_progress (it stays until the agent acknowledges), send uninstall_connector, audit
// it and answer at once without a body.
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

constexpr const char* kAuditText = "Uninstalling  connector [{0}] version [{1}] on agent [{2}]";

}  // namespace

host::Response RemoteOperations::connector_detail_delete(host::Connector& instance,
                                                         const Value& remove_rpm,
                                                         const DetailDeleteOptions& kwargs) const {
  const host::Host& platform = module().host();
  const host::Agent agent_obj = agent_of_record(platform, instance.agent);

  Value payload = Value::object();
  add_connector_identity(payload, instance);
  payload["agent_id"] = agent_of_record(platform, instance.agent).agent_id;
  payload["remove_rpm"] = remove_rpm;

  // Only the remote status changes, by a targeted update: a whole-record save would write back
  // a configuration count read earlier, and bring back a record deleted meanwhile.
  instance.remote_status = status_only(remote_status_value(platform, "uninstall_in_progress"));
  platform.records->update_connector_remote_status(instance.id, instance.remote_status);
  send_request(platform, payload, RequestKind::uninstall_connector, agent_obj);

  const std::string audit_message =
      host::format_numbered(kAuditText, instance.name, instance.version, agent_obj.name);
  publish_audit_event(
      platform, payload, "Success",
      audit_operation_or_none(platform, "CONNECTOR_AUDIT_OPERATIONS", Value("delete")),
      audit_message, kwargs.request);
  return host::Response::without_body(host::status::HTTP_204_NO_CONTENT);
}

}  // namespace integrations::connectors
