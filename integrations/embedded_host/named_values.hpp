// NamedValues: a table of values by name behind a reader-writer lock, the store under the
// embedded host's settings and constants. Thread-safe.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

class NamedValues {
 public:
  // `values` must be a mapping of names to values.
  explicit NamedValues(const connectors::host::Value& values);
  NamedValues(const NamedValues& other);
  NamedValues& operator=(const NamedValues&) = delete;

  // A copy of the value under `name`, or nullopt when there is none.
  std::optional<connectors::host::Value> find(std::string_view name) const;
  void set(const std::string& name, connectors::host::Value value);
  void erase(const std::string& name);

 private:
  mutable std::shared_mutex mutex_;
  // Operations read several values per call: a name is found by its order, without building a
  // text of it.
  std::map<std::string, connectors::host::Value, std::less<>> values_;
};

}  // namespace integrations::embedded_host
