// Validation, saving and rendering of configurations.
#include "integrations/embedded_host/configuration_serializer.hpp"

#include "integrations/embedded_host/configuration_fields.hpp"
#include "integrations/embedded_host/field_validation.hpp"
#include "integrations/embedded_host/record_rendering.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

// Borrows the store and the instance, so both must outlive the serializer. A null instance means a
// new configuration is being created; data may be left out when the serializer is only used for
// rendering.
RecordConfigurationSerializer::RecordConfigurationSerializer(SqliteRecordStore& records,
                                                             host::Configuration* instance,
                                                             std::optional<Value> data,
                                                             bool partial)
    : records_(records), instance_(instance), input_(std::move(data)), partial_(partial) {}

bool RecordConfigurationSerializer::is_valid(bool raise_exception) {
  if (!input_) throw std::logic_error("a serializer built without data has nothing to validate");
  if (validated_is_saved_) {
    saved_ = std::move(validated_);
    validated_is_saved_ = false;
  }
  validated_.reset();
  host::Configuration candidate = instance_ != nullptr ? *instance_ : host::Configuration{};
  const bool required = instance_ == nullptr || !partial_;

  FieldValidation fields(*input_);
  apply_configuration_fields(fields, candidate, records_, required,
                             ConfigurationReferences::submitted);

  if (!fields.valid()) {
    if (raise_exception) fields.raise();
    return false;
  }
  validated_ = std::move(candidate);
  return true;
}

host::Configuration RecordConfigurationSerializer::save() {
  if (!validated_) throw std::logic_error("save() needs a successful is_valid() first");
  // Saved in place, which gives it its key: a second save updates this record instead of adding
  // another. The store sets the key only once the row is written. A record with a key is only
  // ever updated, so a configuration deleted since it was read stays deleted.
  if (validated_->pk == 0) {
    records_.save_configuration(*validated_);
  } else {
    records_.update_configuration(*validated_);
  }
  if (instance_ != nullptr) *instance_ = *validated_;
  validated_is_saved_ = true;
  return *validated_;
}

Value RecordConfigurationSerializer::data() {
  if (validated_is_saved_) return render_configuration(*validated_);
  if (saved_) return render_configuration(*saved_);
  if (instance_ != nullptr) return render_configuration(*instance_);
  if (validated_) return render_configuration(*validated_);
  return known_entries(input_.value_or(Value::object()),
                       render_configuration(host::Configuration{}));
}

}  // namespace integrations::embedded_host
