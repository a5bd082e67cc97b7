// Delivering bus messages in order, and the bounded record of them kept on request.
#include "integrations/embedded_host/in_process_bus.hpp"

#include <utility>

namespace integrations::embedded_host {

void InProcessBus::publish(BusMessage message) {
  std::shared_ptr<const std::vector<Subscriber>> subscribers;
  std::shared_ptr<const BusMessage> kept;
  {
    std::lock_guard lock(mutex_);
    subscribers = subscribers_;
    if (kept_limit_ > 0) {
      kept = std::make_shared<const BusMessage>(std::move(message));
      messages_.push_back(kept);
      trim();
    }
  }
  const BusMessage& delivered = kept ? *kept : message;
  for (const auto& subscriber : *subscribers) subscriber(delivered);
}

void InProcessBus::subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  auto subscribers = std::make_shared<std::vector<Subscriber>>(*subscribers_);
  subscribers->push_back(std::move(subscriber));
  subscribers_ = std::move(subscribers);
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
  std::vector<BusMessage> kept;
  kept.reserve(messages_.size());
  for (const auto& message : messages_) kept.push_back(*message);
  return kept;
}

std::vector<BusMessage> InProcessBus::messages_of_kind(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::vector<BusMessage> matching;
  for (const auto& message : messages_) {
    if (message->kind == kind) matching.push_back(*message);
  }
  return matching;
}

// Empties the record only; subscribers stay registered.
void InProcessBus::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

}  // namespace integrations::embedded_host
