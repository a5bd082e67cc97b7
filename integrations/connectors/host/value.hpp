// Value: the one type for mappings, lists, texts, numbers, truth values and none, and the helpers
// every part of the code base uses to judge a value, to write it into a message, to read an entry
// that may be absent, to put an optional into a mapping and to give a mapping room to grow.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace integrations::connectors::host {

// Keeps insertion order: setting an existing key keeps its place, a new key goes last.
using Value = nlohmann::ordered_json;

// False for none, false, 0, empty text, empty list, empty mapping and empty bytes; true for
// everything else.
inline bool truthy(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      return false;
    case Value::value_t::boolean:
      return value.get<bool>();
    case Value::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Value::value_t::number_float:
      return value.get<double>() != 0.0;
    case Value::value_t::string:
      // The JSON library's empty() is false for every text, the empty one included.
      return !value.get_ref<const std::string&>().empty();
    case Value::value_t::binary:
      return !value.get_binary().empty();
    case Value::value_t::array:
    case Value::value_t::object:
      return !value.empty();
  }
  return false;
}

// The text of a value inside a message or log line: none is "None", truth values "True" and
// "False", text as it is, numbers as written in JSON, containers as compact JSON.
inline std::string text_of(const Value& value) {
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// The entry under `key` when the mapping holds it, otherwise `fallback`. Reading an entry of a
// value that is not a mapping (none included) raises std::invalid_argument naming the key and the
// value's type: an ordinary error, which the "any other failure" handlers catch.
inline Value entry_or(const Value& mapping, const std::string& key, Value fallback = nullptr) {
  if (!mapping.is_object()) {
    throw std::invalid_argument("cannot read entry '" + key + "' of a value of type " +
                                std::string(mapping.type_name()));
  }
  auto found = mapping.find(key);
  return found == mapping.end() ? fallback : *found;
}

// What an optional holds, none when it is empty; with `field`, that member of the optional record.
// This is how a record's optional key, or a key of a record that may be missing, goes into a
// mapping.
template <typename T>
Value value_or_none(const std::optional<T>& optional) {
  return optional ? Value(*optional) : Value(nullptr);
}
template <typename Record, typename Field>
Value value_or_none(const std::optional<Record>& record, Field Record::*field) {
  return record ? Value((*record).*field) : Value(nullptr);
}

// A mapping copies its entries, rather than moving them, each time it outgrows its room (their
// keys are constant), and so copies whatever large value it already holds. A mapping built around
// a large value (a payload, a schema) is therefore given its room before it grows: an empty one
// with room for `entries`, or room for `more` entries beside those a mapping holds, made without
// copying them (their values are moved out while the room is made, and back).
inline Value mapping_with_room(std::size_t entries) {
  Value mapping = Value::object();
  mapping.get_ref<Value::object_t&>().reserve(entries);
  return mapping;
}
inline void make_room(Value& mapping, std::size_t more) {
  auto& entries = mapping.get_ref<Value::object_t&>();
  if (entries.capacity() >= entries.size() + more) return;
  std::vector<Value> values;
  values.reserve(entries.size());
  for (auto& entry : entries) values.push_back(std::move(entry.second));
  entries.reserve(entries.size() + more);
  auto value = values.begin();
  for (auto& entry : entries) entry.second = std::move(*value++);
}

}  // namespace integrations::connectors::host
