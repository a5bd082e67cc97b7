// The locked table of named values.
#include "integrations/embedded_host/named_values.hpp"

#include <mutex>
#include <utility>

namespace integrations::embedded_host {

using connectors::host::Value;

NamedValues::NamedValues(const Value& values) {
  for (const auto& [name, value] : values.items()) values_.insert_or_assign(name, value);
}

// A mutex cannot be copied, so the new table gets its own, and the values are copied while the
// source is locked against writers.
NamedValues::NamedValues(const NamedValues& other) {
  std::shared_lock lock(other.mutex_);
  values_ = other.values_;
}

std::optional<Value> NamedValues::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void NamedValues::set(const std::string& name, Value value) {
  std::unique_lock lock(mutex_);
  values_.insert_or_assign(name, std::move(value));
}

void NamedValues::erase(const std::string& name) {
  std::unique_lock lock(mutex_);
  values_.erase(name);
}

}  // namespace integrations::embedded_host
