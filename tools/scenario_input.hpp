// Reading a scenario value with its place: each reader knows where it stands in the scenario
// ("calls[2].arguments.data"), so every refusal names the exact place of the bad input.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::tools {

using connectors::host::Value;

// Bad input: the text is "<place>: <problem>", one line.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Input {
 public:
  // The whole scenario; its own place is empty.
  explicit Input(const Value& value) : value_(&value) {}

  const Value& value() const { return *value_; }
  const std::string& place() const { return place_; }

  [[noreturn]] void fail(const std::string& problem) const;

  // The entry under `key` of a mapping, or nullopt when the mapping lacks it.
  std::optional<Input> find(std::string_view key) const;
  // The entry under `key`; a missing one is refused.
  Input at(std::string_view key) const;
  // The items of a list, each with its place.
  std::vector<Input> items() const;
  // The entries of a mapping, in their order, each with its key.
  std::vector<std::pair<std::string, Input>> entries() const;

  // Refuses any key of the mapping that is not among `allowed`.
  void only_keys(std::initializer_list<std::string_view> allowed) const;

  // These refuse a value of another kind.
  const Input& mapping() const;
  const Input& list() const;
  std::string text() const;
  bool flag() const;
  std::int64_t integer() const;
  std::vector<std::string> texts() const;

 private:
  Input(const Value& value, std::string place) : value_(&value), place_(std::move(place)) {}

  const Value* value_;
  std::string place_;
};

// "mapping", "list", "text", "integer", "number", "truth value" or "none": a value's kind as the
// refusals name it.
std::string kind_of(const Value& value);

}  // namespace integrations::tools
