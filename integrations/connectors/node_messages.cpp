// The StatusRecords of an operation that finished or failed on this node, and the sends of the
// requests and acknowledgements by their rows of the message table.
#include "integrations/connectors/node_messages.hpp"

#include "integrations/connectors/internal/host_access.hpp"

#include <string>
#include <utility>

namespace integrations::connectors {

host::Value finished_status(const host::Host& platform, host::Value message) {
  return status_record(remote_status_value(platform, "finished"), std::move(message));
}

host::Value failed_status(const host::Host& platform, host::Value message) {
  return status_record(remote_status_value(platform, "failed"), std::move(message));
}

void send_message(const host::Host& platform, host::Value payload, std::string_view name_constant,
                  std::string_view method, const std::optional<std::string_view>& verb,
                  const std::optional<host::Agent>& target) {
  std::optional<std::string> verb_text;
  if (verb) verb_text.emplace(*verb);
  platform.utils->broadcast_message_moved(std::move(payload),
                                          platform.constants->get(name_constant).get<std::string>(),
                                          std::string(method), verb_text, target);
}

void send_request(const host::Host& platform, host::Value payload, RequestKind kind,
                  const std::optional<host::Agent>& target) {
  const host::NodeMessage& message = host::node_message(kind);
  send_message(platform, std::move(payload), message.request, message.method, message.verb, target);
}

void send_acknowledgement(const host::Host& platform, host::Value payload, RequestKind kind,
                          const std::optional<host::Agent>& target) {
  const host::NodeMessage& message = host::node_message(kind);
  send_message(platform, std::move(payload), message.acknowledgement, message.method, message.verb,
               target);
}

void send_acknowledgement(const host::Host& platform, host::Value payload, RequestKind kind,
                          std::string_view verb, const std::optional<host::Agent>& target) {
  const host::NodeMessage& message = host::node_message(kind);
  send_message(platform, std::move(payload), message.acknowledgement, message.method, verb, target);
}

host::Value request_name(const host::Host& platform, RequestKind kind) {
  return platform.constants->get(host::node_message(kind).request);
}

}  // namespace integrations::connectors
