// The embedded host's message bus: every bus message and every audit event or notification, in
// the order they were sent, with optional subscribers that receive each one as it arrives.
// Thread-safe; subscribers are called outside the bus's lock, on the sending thread.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace integrations::embedded_host {

using connectors::host::Value;

// kind "broadcast": fields payload, name, method, verb, target (agent_id or none).
// kind "audit": fields data, operation, entity, exchange, routing_key, message, request_passed,
// request (the request's META when one was passed, else none).
struct BusMessage {
  std::string kind;
  Value fields = Value::object();
};

class InProcessBus {
 public:
  using Subscriber = std::function<void(const BusMessage&)>;

  void publish(BusMessage message);
  void subscribe(Subscriber subscriber);
  std::vector<BusMessage> messages() const;
  std::vector<BusMessage> messages_of_kind(const std::string& kind) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<BusMessage> messages_;
  std::vector<Subscriber> subscribers_;
};

}  // namespace integrations::embedded_host
