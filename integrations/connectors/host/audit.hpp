// The host's audit and notification publisher.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <string>

namespace integrations::connectors::host {

// The keyword `request`: nullopt when it is not passed at all (notifications), a null pointer
// when it is passed as none, otherwise the incoming request.
using AuditRequest = std::optional<const HttpRequest*>;

class Audit {
 public:
  virtual ~Audit() = default;
  // Publishes one audit event or notification. Thread-safe; failures reach the caller.
  virtual void publish_audit_and_notify(const Value& data, const Value& operation,
                                        const std::string& entity, const std::string& exchange,
                                        const std::string& routing_key, const std::string& message,
                                        AuditRequest request) = 0;
  // The same event for data its caller no longer needs: a host that keeps the event may take the
  // mapping over instead of copying it. By default it is published as above.
  virtual void publish_audit_and_notify_moved(Value&& data, const Value& operation,
                                              const std::string& entity,
                                              const std::string& exchange,
                                              const std::string& routing_key,
                                              const std::string& message, AuditRequest request) {
    publish_audit_and_notify(data, operation, entity, exchange, routing_key, message, request);
  }
};

}  // namespace integrations::connectors::host
