// The two ways the module publishes through the host's publish_audit_and_notify: the audit event
// of a request sent to an agent, and the notification of an acknowledgement applied on the
// master. Each call site gives its own data, operation and message text.
#pragma once

#include "integrations/connectors/host/audit.hpp"
#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/value.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors {

inline constexpr const char* kAuditEntity = "Connectors";
inline constexpr const char* kAuditExchange = "texchange.tarvo.agent";
inline constexpr const char* kAuditRoutingKey = "key.agent.audit";
inline constexpr const char* kNotifyExchange = "texchange.tarvo.integration";
inline constexpr const char* kNotifyRoutingKey = "key.integration.notify";
inline constexpr const char* kConnectorNotifyEntity = "Connector";
inline constexpr const char* kConfigurationNotifyEntity = "ConnectorConfiguration";

// The operation value `key` of the host's CONFIGURATION_AUDIT_OPERATIONS or
// CONNECTOR_AUDIT_OPERATIONS mapping, read by key (a missing key raises).
inline host::Value audit_operation(const host::Host& platform, std::string_view operations_constant,
                                   const std::string& key) {
  return platform.constants->get(operations_constant).at(key);
}

// CONNECTOR_AUDIT_OPERATIONS.get(key) and the like: none when the mapping has no entry for `key`
// (or `key` is not text).
inline host::Value audit_operation_or_none(const host::Host& platform,
                                           std::string_view operations_constant,
                                           const host::Value& key) {
  const host::Value operations = platform.constants->get(operations_constant);
  if (!key.is_string()) return nullptr;
  return host::entry_or(operations, key.get<std::string>());
}

// An audit event: {"data": data, "status": outcome}, entity "Connectors", the agent exchange and
// routing key, and the keyword `request` always passed (none included). The event is built once:
// a caller that no longer needs `data` moves it in.
inline void publish_audit_event(const host::Host& platform, host::Value data,
                                const std::string& outcome, const host::Value& operation,
                                const std::string& message, const host::HttpRequest* request) {
  host::Value audit_data = host::mapping_with_room(2);
  audit_data["data"] = std::move(data);
  audit_data["status"] = outcome;
  platform.audit->publish_audit_and_notify_moved(std::move(audit_data), operation, kAuditEntity,
                                                 kAuditExchange, kAuditRoutingKey, message,
                                                 host::AuditRequest(request));
}

// A notification: {"data", "status", "message", "agent_id"} under a literal operation ("Install",
// "Uninstall", "Update", "Create/Update", "DELETE"), with the keyword `request` not passed. Built
// once, as the audit event is.
inline void publish_notification(const host::Host& platform, host::Value data,
                                 const host::Value& status, const std::string& message,
                                 const host::Value& agent_id, const std::string& operation,
                                 const std::string& entity) {
  host::Value notify_data = host::mapping_with_room(4);
  notify_data["data"] = std::move(data);
  notify_data["status"] = status;
  notify_data["message"] = message;
  notify_data["agent_id"] = agent_id;
  platform.audit->publish_audit_and_notify_moved(std::move(notify_data), host::Value(operation),
                                                 entity, kNotifyExchange, kNotifyRoutingKey,
                                                 message, std::nullopt);
}

}  // namespace integrations::connectors
