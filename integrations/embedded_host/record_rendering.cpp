// The renderings of configurations, connectors and execute-action requests, field by field in
// the order of each record's field list.
#include "integrations/embedded_host/record_rendering.hpp"

#include "integrations/connectors/host/record_json.hpp"

#include <cstddef>
#include <string>
#include <type_traits>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

// The serializers show every record's key as "id", none until the record is stored, and leave
// out what the record holds in memory only or keeps for the module's own decisions.
template <typename Field>
constexpr bool kShown = (Field::kind != host::FieldKind::cache) &&
                        (Field::kind != host::FieldKind::internal);

template <typename Record>
Value render(const Record& record) {
  // Room for every field first, so that the mapping's growth does not copy a schema or a
  // configuration already in it.
  std::size_t fields = 0;
  host::visit_fields(record, [&](const auto& field, const auto&) {
    fields += kShown<std::remove_cvref_t<decltype(field)>> ? 1 : 0;
  });
  Value rendered = host::mapping_with_room(fields);
  host::visit_fields(record, [&](const auto& field, const auto& member) {
    using FieldType = std::remove_cvref_t<decltype(field)>;
    if constexpr (FieldType::kind == host::FieldKind::key) {
      rendered["id"] = member == 0 ? Value(nullptr) : Value(member);
    } else if constexpr (kShown<FieldType>) {
      rendered[std::string(field.name)] = host::record_json::member_value(member);
    }
  });
  return rendered;
}

}  // namespace

Value render_configuration(const host::Configuration& configuration) {
  return render(configuration);
}

Value render_connector(const host::Connector& connector) { return render(connector); }

Value render_execute_action(const host::ExecuteAction& request) { return render(request); }

Value known_entries(const Value& input, const Value& shape) {
  Value entries = Value::object();
  if (!input.is_object()) return entries;
  for (const auto& [field, ignored] : shape.items()) {
    if (const auto found = input.find(field); found != input.end()) entries[field] = *found;
  }
  return entries;
}

}  // namespace integrations::embedded_host
