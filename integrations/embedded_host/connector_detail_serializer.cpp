// Validation, saving and rendering of connector details.
#include "integrations/embedded_host/connector_detail_serializer.hpp"

#include "integrations/embedded_host/field_validation.hpp"
#include "integrations/embedded_host/record_rendering.hpp"

#include <stdexcept>
#include <utility>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

RecordConnectorDetailSerializer::RecordConnectorDetailSerializer(SqliteRecordStore& records,
                                                                 host::Connector* instance,
                                                                 std::optional<Value> data,
                                                                 bool /*partial*/)
    : records_(records), instance_(instance), input_(std::move(data)) {}

bool RecordConnectorDetailSerializer::is_valid(bool raise_exception) {
  if (!input_) throw std::logic_error("a serializer built without data has nothing to validate");
  if (validated_is_saved_) {
    saved_ = std::move(validated_);
    validated_is_saved_ = false;
  }
  validated_.reset();
  const bool creating = instance_ == nullptr;
  host::Connector candidate = creating ? host::Connector{} : *instance_;

  // A detail update names only what it changes (often just `active`), whether partial or not;
  // only a new connector must bring its name and version.
  FieldValidation fields(*input_);
  fields.field("name", creating,
               [&](const Value& value) { candidate.name = accept_text(value, Blank::refused); });
  fields.field("version", creating,
               [&](const Value& value) { candidate.version = accept_text(value, Blank::refused); });
  fields.field("label", false,
               [&](const Value& value) { candidate.label = accept_text_or_none(value); });
  fields.field("agent", false,
               [&](const Value& value) { candidate.agent = accept_agent(value, records_); });
  fields.field("status", false,
               [&](const Value& value) { candidate.status = accept_text_or_none(value); });
  fields.field("remote_status", false, [&](const Value& value) {
    candidate.remote_status = accept_mapping_or_none(value);
  });
  fields.field("active", false,
               [&](const Value& value) { candidate.active = accept_truth_value(value); });
  fields.field("metadata", false,
               [&](const Value& value) { candidate.metadata = accept_mapping(value); });
  fields.field("config_schema", false,
               [&](const Value& value) { candidate.config_schema = accept_mapping(value); });
  fields.field("config_count", false,
               [&](const Value& value) { candidate.config_count = accept_integer(value); });
  fields.field("install_result", false,
               [&](const Value& value) { candidate.install_result = accept_mapping(value); });
  fields.field("system", false,
               [&](const Value& value) { candidate.system = accept_truth_value(value); });
  fields.field("playbook_collections", false,
               [&](const Value& value) { candidate.playbook_collections = accept_list(value); });
  fields.field("rpm_name", false,
               [&](const Value& value) { candidate.rpm_name = accept_text_or_none(value); });
  fields.field("rpm_full_name", false,
               [&](const Value& value) { candidate.rpm_full_name = accept_text_or_none(value); });

  if (!fields.valid()) {
    if (raise_exception) fields.raise();
    return false;
  }
  if (creating && !input_->contains("label")) candidate.label = candidate.name;
  validated_ = std::move(candidate);
  return true;
}

host::Connector RecordConnectorDetailSerializer::save() {
  if (!validated_) throw std::logic_error("save() needs a successful is_valid() first");
  // Saved in place, as the configuration serializer saves: the store changes the record's key and
  // count only once the row is written. A connector with a key is only ever updated: one deleted
  // since it was read stays deleted.
  host::Connector& record = *validated_;
  if (record.id == 0) {
    records_.save_connector(record);
  } else if (!input_->contains("config_count")) {
    // The count moves by atomic store updates while the record is held in memory; writing back
    // the count read with the record would undo the changes made since.
    records_.update_connector_keeping_count(record);
  } else {
    records_.update_connector(record);
  }
  if (instance_ != nullptr) *instance_ = record;
  validated_is_saved_ = true;
  return record;
}

Value RecordConnectorDetailSerializer::data() {
  if (validated_is_saved_) return render_connector(*validated_);
  if (saved_) return render_connector(*saved_);
  if (instance_ != nullptr) return render_connector(*instance_);
  if (validated_) return render_connector(*validated_);
  return known_entries(input_.value_or(Value::object()), render_connector(host::Connector{}));
}

}  // namespace integrations::embedded_host
