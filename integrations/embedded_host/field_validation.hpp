// What the record serializers share to judge submitted fields: the acceptors, which turn one
// submitted value into a record field or refuse it with a complaint, and FieldValidation, which
// runs them over an input mapping and gathers the complaints by field.
//
// A complaint never quotes a submitted list or mapping, so no configuration value can reach a
// refusal text.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

// Raised by an acceptor that refuses a value; FieldValidation files it under the field.
struct FieldRefusal {
  std::string complaint;
};

enum class Blank { allowed, refused };

// Text; none and other kinds are refused.
std::string accept_text(const connectors::host::Value& value, Blank blank);
// Text, or none as empty text.
std::string accept_text_or_none(const connectors::host::Value& value);
// true, false, the numbers 1 and 0, or the texts "true", "false", "1", "0" in any letter case.
bool accept_truth_value(const connectors::host::Value& value);
// A whole number.
std::int64_t accept_integer(const connectors::host::Value& value);
connectors::host::Value accept_mapping(const connectors::host::Value& value);
connectors::host::Value accept_mapping_or_none(const connectors::host::Value& value);
connectors::host::Value accept_list(const connectors::host::Value& value);
// The form of a record key: a whole number, or text made of ASCII digits only. None is refused.
std::int64_t accept_key(const connectors::host::Value& value);
// A connector key naming a stored connector. Checks that it is stored without reading it.
std::int64_t accept_connector(const connectors::host::Value& value, SqliteRecordStore& records);
// None, or the agent_id of a stored agent. Checks that it is stored without reading it.
std::optional<std::string> accept_agent(const connectors::host::Value& value,
                                        SqliteRecordStore& records);

class FieldValidation {
 public:
  // An input that is not a mapping is refused as a whole.
  explicit FieldValidation(const connectors::host::Value& input);

  // When `field` is given, hands its value to `apply`, which stores it or raises FieldRefusal;
  // when it is absent and `required`, files "This field is required.". Other errors pass through.
  template <typename Apply>
  void field(std::string_view name, bool required, Apply&& apply) {
    if (!input_.is_object()) return;
    const auto found = input_.find(std::string(name));
    if (found == input_.end()) {
      if (required) complain(name, "This field is required.");
      return;
    }
    try {
      apply(*found);
    } catch (const FieldRefusal& refusal) {
      complain(name, refusal.complaint);
    }
  }

  bool valid() const { return detail_.empty(); }
  // Field names mapped to their lists of complaints, in the order they were found.
  const connectors::host::Value& detail() const { return detail_; }
  // Raises host::ValidationError whose text names each refused field and why.
  [[noreturn]] void raise() const;

 private:
  void complain(std::string_view field, const std::string& complaint);

  const connectors::host::Value& input_;
  connectors::host::Value detail_ = connectors::host::Value::object();
};

}  // namespace integrations::embedded_host
