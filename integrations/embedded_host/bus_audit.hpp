// The embedded host's audit and notification publisher: each event goes onto the in-process bus
// as BusMessage{"audit", {data, operation, entity, exchange, routing_key, message,
// request_passed, request}}. `request_passed` tells a notification (no request passed) from an
// audit event whose request was none; `request` is the request's META when one was passed and
// is not none, else none. The credentials a request carries in its META (HTTP_AUTHORIZATION,
// HTTP_PROXY_AUTHORIZATION, HTTP_COOKIE) are masked: the audit trail records that a request was
// authenticated, never with what. Thread-safe.
#pragma once

#include "integrations/connectors/host/audit.hpp"
#include "integrations/embedded_host/in_process_bus.hpp"

namespace integrations::embedded_host {

class BusAudit final : public connectors::host::Audit {
 public:
  explicit BusAudit(InProcessBus& bus);

  void publish_audit_and_notify(const Value& data, const Value& operation,
                                const std::string& entity, const std::string& exchange,
                                const std::string& routing_key, const std::string& message,
                                connectors::host::AuditRequest request) override;
  // Takes the data into the event: the bus message is the only copy.
  void publish_audit_and_notify_moved(Value&& data, const Value& operation,
                                      const std::string& entity, const std::string& exchange,
                                      const std::string& routing_key, const std::string& message,
                                      connectors::host::AuditRequest request) override;

 private:
  InProcessBus& bus_;
};

}  // namespace integrations::embedded_host
