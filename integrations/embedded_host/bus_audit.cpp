// Audit events and notifications as bus messages.
#include "integrations/embedded_host/bus_audit.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace integrations::embedded_host {

namespace {

// Looked up as exact, case-sensitive keys in the CGI spelling of a header: an Authorization header
// appears in META as HTTP_AUTHORIZATION.
constexpr std::array<std::string_view, 3> kCredentialEntries{
    "HTTP_AUTHORIZATION", "HTTP_PROXY_AUTHORIZATION", "HTTP_COOKIE"};
constexpr const char* kMasked = "********";

// Masks a copy, so the live request keeps its real credentials for whatever handles it next. The
// has_value() test has to come first, since an empty optional must not be dereferenced.
Value request_meta(const connectors::host::AuditRequest& request) {
  if (!request.has_value() || *request == nullptr) return nullptr;
  Value meta = (*request)->META;
  if (meta.is_object()) {
    for (auto name : kCredentialEntries) {
      auto found = meta.find(std::string(name));
      // Using find() keeps absent entries absent, and a null stays null: {"HTTP_COOKIE": "a=1",
      // "HTTP_AUTHORIZATION": null} becomes {"HTTP_COOKIE": "********", "HTTP_AUTHORIZATION":
      // null}.
      if (found != meta.end() && !found->is_null()) *found = kMasked;
    }
  }
  return meta;
}

}  // namespace

// Holds the bus by reference, so the bus must outlive this object.
BusAudit::BusAudit(InProcessBus& bus) : bus_(bus) {}

void BusAudit::publish_audit_and_notify(const Value& data, const Value& operation,
                                        const std::string& entity, const std::string& exchange,
                                        const std::string& routing_key, const std::string& message,
                                        connectors::host::AuditRequest request) {
  publish_audit_and_notify_moved(Value(data), operation, entity, exchange, routing_key, message,
                                 request);
}

void BusAudit::publish_audit_and_notify_moved(Value&& data, const Value& operation,
                                              const std::string& entity,
                                              const std::string& exchange,
                                              const std::string& routing_key,
                                              const std::string& message,
                                              connectors::host::AuditRequest request) {
  Value fields = connectors::host::mapping_with_room(8);
  fields["data"] = std::move(data);
  fields["operation"] = operation;
  fields["entity"] = entity;
  fields["exchange"] = exchange;
  fields["routing_key"] = routing_key;
  fields["message"] = message;
  fields["request_passed"] = request.has_value();
  fields["request"] = request_meta(request);
  bus_.publish(BusMessage{"audit", std::move(fields)});
}

}  // namespace integrations::embedded_host
