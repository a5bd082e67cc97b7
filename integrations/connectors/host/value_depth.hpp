// How deep outside input may nest, and the one test of it that every layer applies.
//
// JSON copies, comparisons, renderings and serializations all recurse once per level, so a value
// nested deeply enough exhausts the stack wherever it is first copied. Input is therefore measured,
// without recursion, where it enters, before anything copies it.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <string>
#include <utility>
#include <vector>

namespace integrations::connectors::host {

// How deep a configuration's values may nest (the configuration itself is level 1).
inline constexpr int max_configuration_depth = 32;

// How deep a request's data or an acknowledgement's payload may nest (the mapping itself is
// level 1): one level above its configuration, which it carries as an entry.
inline constexpr int max_payload_depth = max_configuration_depth + 1;

// Whether `value` holds containers more than `limit` deep. Walks without recursion and stops at
// the first level past the limit, so that no depth of input can exhaust the stack here.
inline bool nested_deeper_than(const Value& value, int limit) {
  std::vector<std::pair<const Value*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    if (depth > limit) return true;
    for (const auto& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// Sets `key` of `mapping` to `value` without copying the mapping's other entries: a copy recurses
// through a value of any depth, and a mapping that grows copies its entries (see make_room).
inline void set_entry(Value& mapping, const std::string& key, Value value) {
  if (auto found = mapping.find(key); found != mapping.end()) {
    *found = std::move(value);
    return;
  }
  if (mapping.is_object()) make_room(mapping, 1);
  mapping[key] = std::move(value);
}

}  // namespace integrations::connectors::host
