// Validation, saving and rendering of execute-action requests.
#include "integrations/embedded_host/execute_action_serializer.hpp"

#include "integrations/embedded_host/field_validation.hpp"
#include "integrations/embedded_host/record_rendering.hpp"

#include <stdexcept>
#include <utility>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

// Checks an input mapping, turns it into a record, stores that and renders it. is_valid() fills a
// candidate and keeps it only if no field was refused; save() requires that candidate and raises
// std::logic_error without it. data() may be called at any stage and prefers the saved record,
// then the validated one, then the raw input.
RecordExecuteActionSerializer::RecordExecuteActionSerializer(host::RecordStore& records,
                                                             host::Runtime& runtime, Value data)
    : records_(records), runtime_(runtime), input_(std::move(data)) {}

bool RecordExecuteActionSerializer::is_valid(bool raise_exception) {
  // Dropped before checking, so a failed check leaves nothing for save() to store.
  validated_.reset();
  host::ExecuteAction candidate;

  FieldValidation fields(input_);
  // Only the form of the key is checked, not that such a connector is stored: the text "12"
  // becomes 12 even if no connector has that key. Null clears the field.
  fields.field("connector", false, [&](const Value& value) {
    candidate.connector =
        value.is_null() ? std::nullopt : std::optional<std::int64_t>(accept_key(value));
  });
  // This field and those below take a value of whatever kind, null included, and none is required.
  // Only a bad connector key or an input that is not a mapping makes the request invalid.
  fields.field("configuration", false,
               [&](const Value& value) { candidate.configuration = value; });
  fields.field("agent", false, [&](const Value& value) { candidate.agent = value; });
  fields.field("remote_status", false,
               [&](const Value& value) { candidate.remote_status = value; });
  fields.field("action", false, [&](const Value& value) { candidate.action = value; });
  fields.field("request_payload", false,
               [&](const Value& value) { candidate.request_payload = value; });
  fields.field("result", false, [&](const Value& value) { candidate.result = value; });

  if (!fields.valid()) {
    if (raise_exception) fields.raise();
    return false;
  }
  validated_ = std::move(candidate);
  return true;
}

host::ExecuteAction RecordExecuteActionSerializer::save() {
  if (!validated_) throw std::logic_error("save() needs a successful is_valid() first");
  host::ExecuteAction record = *validated_;
  record.modified = runtime_.now_seconds();
  records_.save_execute_action(record);
  // Copied after the store call, so data() shows the new modified time and whatever the store may
  // have changed in the record.
  validated_ = record;
  saved_ = record;
  return record;
}

Value RecordExecuteActionSerializer::data() {
  if (saved_) return render_execute_action(*saved_);
  if (validated_) return render_execute_action(*validated_);
  return known_entries(input_, render_execute_action(host::ExecuteAction{}));
}

}  // namespace integrations::embedded_host
