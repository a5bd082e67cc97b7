// Delivering bus messages in order, and the bounded record of them kept on request.
#include "integrations/embedded_host/in_process_bus.hpp"

#include <algorithm>
#include <utility>

namespace integrations::embedded_host {

void InProcessBus::publish(BusMessage message) {
  std::vector<Subscriber> subscribers;
  {
    std::lock_guard lock(mutex_);
    subscribers = subscribers_;
    if (kept_limit_ > 0) {
      // A message nobody receives is moved into the record: payloads can be large.
      if (subscribers.empty()) {
        messages_.push_back(std::move(message));
      } else {
        messages_.push_back(message);
      }
      trim();
    }
  }
  for (const auto& subscriber : subscribers) subscriber(message);
}

void InProcessBus::subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back(std::move(subscriber));
}

void InProcessBus::keep_messages(std::size_t limit) {
  std::lock_guard lock(mutex_);
  kept_limit_ = limit;
  trim();
}

void InProcessBus::trim() {
  while (messages_.size() > kept_limit_) messages_.pop_front();
}

std::vector<BusMessage> InProcessBus::messages() const {
  std::lock_guard lock(mutex_);
  return {messages_.begin(), messages_.end()};
}

std::vector<BusMessage> InProcessBus::messages_of_kind(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::vector<BusMessage> matching;
  std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(matching),
               [&](const BusMessage& message) { return message.kind == kind; });
  return matching;
}

void InProcessBus::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

}  // namespace integrations::embedded_host
