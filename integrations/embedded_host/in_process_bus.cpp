// Recording and delivering bus messages in order.
#include "integrations/embedded_host/in_process_bus.hpp"

#include <algorithm>
#include <utility>

namespace integrations::embedded_host {

// Copies the subscriber list under the lock and calls the copies after releasing it, so a
// subscriber can publish or subscribe without deadlocking. One added during a delivery receives
// later messages only.
void InProcessBus::publish(BusMessage message) {
  std::vector<Subscriber> subscribers;
  {
    std::lock_guard lock(mutex_);
    subscribers = subscribers_;
    // A message nobody receives is moved into the record: payloads can be large.
    if (subscribers.empty()) {
      messages_.push_back(std::move(message));
      return;
    }
    // Copied, not moved, because the loop below still needs the message. It is recorded before
    // delivery, so a subscriber that reads the record finds it there.
    messages_.push_back(message);
  }
  for (const auto& subscriber : subscribers) subscriber(message);
}

void InProcessBus::subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back(std::move(subscriber));
}

// Returns a snapshot; messages published later do not appear in it.
std::vector<BusMessage> InProcessBus::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<BusMessage> InProcessBus::messages_of_kind(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::vector<BusMessage> matching;
  std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(matching),
               [&](const BusMessage& message) { return message.kind == kind; });
  return matching;
}

// Empties the record only; subscribers stay registered.
void InProcessBus::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

}  // namespace integrations::embedded_host
