// The embedded host's message bus: every bus message and every audit event or notification goes,
// in the order sent, to the subscribers, which receive each one as it arrives. The bus keeps
// nothing once a message is delivered, so that a long-running node does not grow with its
// operations; a test or tool that reads messages afterwards asks for a bounded record.
// Thread-safe; subscribers are called outside the bus's lock, on the sending thread.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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

  // Keeps the last `limit` messages published from now on (0, the default, keeps none); a smaller
  // limit drops the oldest kept ones at once.
  void keep_messages(std::size_t limit);
  // The kept messages, oldest first.
  std::vector<BusMessage> messages() const;
  std::vector<BusMessage> messages_of_kind(const std::string& kind) const;
  // Forgets the kept messages; the limit stays.
  void clear();

 private:
  void trim();  // under the lock

  // The lock is held only to read or change what follows, never while a message is built,
  // copied or delivered: senders on many threads pass through it one pointer at a time.
  mutable std::mutex mutex_;
  // A kept message is the one the subscribers received, shared rather than copied.
  std::deque<std::shared_ptr<const BusMessage>> messages_;
  std::size_t kept_limit_ = 0;
  // Replaced whole on subscribe, so that a publish takes the list as it stands without copying it.
  std::shared_ptr<const std::vector<Subscriber>> subscribers_ =
      std::make_shared<const std::vector<Subscriber>>();
};

}  // namespace integrations::embedded_host
