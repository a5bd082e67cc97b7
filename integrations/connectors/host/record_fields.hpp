// The vocabulary in which each record lists its fields once (see visit_fields beside each record
// in records.hpp): a field's name, and the part it plays, which tells every form a record takes
// (the store's columns and rows, renderings, mappings) how to treat it.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

namespace integrations::connectors::host {

enum class FieldKind {
  key,        // the storage key: 0 until the record is saved
  value,      // a plain field, stored and shown
  reference,  // the key of another record; stores keep it beside the record as "<name>_id"
  cache,      // held in memory only: never stored, never rendered
  // Stored but never rendered: state the store keeps for the module's own decisions. A save
  // writes it only when it inserts the row; after that it changes only through the store call
  // made for it, so a record read earlier never writes an old value back. Its column takes
  // `stored_default` in rows stored before the field existed.
  internal,
};

template <FieldKind Kind>
struct Field {
  static constexpr FieldKind kind = Kind;
  // The field's name in the record's mappings and renderings.
  std::string_view name;
  // The store's name for the field where its own name is a word stores reserve; empty otherwise.
  std::string_view stored_name = {};
  // An internal field's value (SQL literal text) in rows stored before it existed.
  std::string_view stored_default = {};
};

constexpr Field<FieldKind::key> key_field(std::string_view name) { return {name}; }
constexpr Field<FieldKind::value> value_field(std::string_view name,
                                              std::string_view stored_name = {}) {
  return {name, stored_name};
}
constexpr Field<FieldKind::reference> reference_field(std::string_view name) { return {name}; }
constexpr Field<FieldKind::cache> cache_field(std::string_view name) { return {name}; }
constexpr Field<FieldKind::internal> internal_field(std::string_view name,
                                                    std::string_view stored_default) {
  return {name, {}, stored_default};
}

// `Self` is `Record` or `const Record`: one visit_fields serves reading and writing.
template <typename Self, typename Record>
concept RecordOf = std::same_as<std::remove_const_t<Self>, Record>;

// A record that lists its fields with visit_fields(record, visitor): the visitor is called as
// visitor(field, member) for each field in the record's order.
template <typename Record>
concept DescribedRecord = requires(Record& record) {
  visit_fields(record, [](const auto&, auto&) {});
};

}  // namespace integrations::connectors::host
