// Records as mappings and back, for nlohmann's Value(record) and value.get<Record>(): each record
// becomes a mapping of its fields under their names, in the order of its visit_fields (the
// Configuration's `is_default` under its system name "default"). A record's cache appears only
// when it holds something, so an absent cache stays apart from one holding none; an internal
// field never appears, though a mapping may give it.
//
// Reading starts from a default record and takes every field the mapping holds; a field of the
// wrong kind, or a key that is no field of the record, raises RecordValueError whose text begins
// with the field's name ("config_count: expected an integer"), so that a caller can put the place
// of the mapping in front of it.
#pragma once

#include "integrations/connectors/host/record_fields.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace integrations::connectors::host {

class RecordValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace record_json {

template <typename Member>
Value member_value(const Member& member) {
  return Value(member);
}
template <typename Member>
Value member_value(const std::optional<Member>& member) {
  return value_or_none(member);
}

[[noreturn]] inline void refuse(std::string_view name, const char* expected) {
  throw RecordValueError(std::string(name) + ": expected " + expected);
}

inline void read_member(std::string_view, const Value& value, Value& member) { member = value; }
inline void read_member(std::string_view name, const Value& value, std::string& member) {
  if (!value.is_string()) refuse(name, "text");
  member = value.get<std::string>();
}
inline void read_member(std::string_view name, const Value& value, bool& member) {
  if (!value.is_boolean()) refuse(name, "true or false");
  member = value.get<bool>();
}
inline void read_member(std::string_view name, const Value& value, std::int64_t& member) {
  if (!value.is_number_integer()) refuse(name, "an integer");
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    refuse(name, "an integer");
  }
  member = value.get<std::int64_t>();
}
template <typename Member>
void read_member(std::string_view name, const Value& value, std::optional<Member>& member) {
  if (value.is_null()) {
    member.reset();
    return;
  }
  Member present{};
  read_member(name, value, present);
  member = std::move(present);
}
// A cache holding none is still a cache.
inline void read_member(std::string_view, const Value& value, std::optional<Value>& member) {
  member = value;
}

}  // namespace record_json

template <DescribedRecord Record>
void to_json(Value& mapping, const Record& record) {
  mapping = Value::object();
  visit_fields(record, [&](const auto& field, const auto& member) {
    constexpr FieldKind kind = std::remove_cvref_t<decltype(field)>::kind;
    if constexpr (kind == FieldKind::cache) {
      if (member.has_value()) mapping[std::string(field.name)] = *member;
    } else if constexpr (kind != FieldKind::internal) {
      mapping[std::string(field.name)] = record_json::member_value(member);
    }
  });
}

template <DescribedRecord Record>
void from_json(const Value& mapping, Record& record) {
  if (!mapping.is_object()) throw RecordValueError("record: expected a mapping");
  record = Record{};
  std::size_t taken = 0;
  visit_fields(record, [&](const auto& field, auto& member) {
    const auto found = mapping.find(field.name);
    if (found == mapping.end()) return;
    ++taken;
    record_json::read_member(field.name, *found, member);
  });
  if (taken == mapping.size()) return;
  for (const auto& item : mapping.items()) {
    const std::string& key = item.key();  // a structured binding Clang 14 cannot capture
    bool known = false;
    visit_fields(record,
                 [&](const auto& field, const auto&) { known = known || field.name == key; });
    if (!known) throw RecordValueError(key + ": unknown field");
  }
}

}  // namespace integrations::connectors::host
