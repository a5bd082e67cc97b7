// The field acceptors and the gathering of complaints.
#include "integrations/embedded_host/field_validation.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

// The kind of a value as a complaint names it, never the value itself.
std::string kind_of(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      return "none";
    case Value::value_t::boolean:
      return "a truth value";
    // Fractions share this name with whole numbers, so accept_key() refuses 1.5 with "received a
    // number".
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return "a number";
    case Value::value_t::string:
      return "text";
    case Value::value_t::array:
      return "a list";
    case Value::value_t::object:
      return "a mapping";
    case Value::value_t::binary:
      return "binary data";
  }
  return "an unknown value";
}

// Ends the acceptor at once. FieldValidation::field() catches the refusal and files it under its
// field, so the remaining fields are still checked.
[[noreturn]] void refuse(std::string complaint) { throw FieldRefusal{std::move(complaint)}; }

void refuse_none(const Value& value) {
  if (value.is_null()) refuse("This field may not be null.");
}

// Gives nothing for text, truth values and fractions, even 2.0, and for whole numbers too large
// for a signed 64-bit result.
std::optional<std::int64_t> whole_number(const Value& value) {
  // is_number_integer() is also true for unsigned values, so those are excluded here and
  // range-checked below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Without this bound 9223372036854775808 would turn negative in the cast.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes outside ASCII can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string accept_text(const Value& value, Blank blank) {
  refuse_none(value);
  if (!value.is_string()) refuse("Expected text but got " + kind_of(value) + ".");
  auto text = value.get<std::string>();
  // Only empty text is blank. Nothing is trimmed, so a single space is accepted.
  if (blank == Blank::refused && text.empty()) refuse("This field may not be blank.");
  return text;
}

std::string accept_text_or_none(const Value& value) {
  // Null and empty text become the same result; a caller cannot tell them apart afterwards.
  if (value.is_null()) return {};
  return accept_text(value, Blank::allowed);
}

bool accept_truth_value(const Value& value) {
  refuse_none(value);
  if (value.is_boolean()) return value.get<bool>();
  // Whole numbers only: 1 gives true, while 2 and 1.0 fall through to the refusal.
  if (const auto number = whole_number(value); number && (*number == 0 || *number == 1)) {
    return *number == 1;
  }
  if (value.is_string()) {
    // Lowered first, so "TRUE" is accepted; "yes" or " true" is not.
    const auto text = lower(value.get<std::string>());
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  refuse("Must be a valid boolean.");
}

std::int64_t accept_integer(const Value& value) {
  refuse_none(value);
  // Stricter than accept_key(): the text "5" is refused here but is a valid key there.
  if (const auto number = whole_number(value)) return *number;
  refuse("A valid integer is required.");
}

Value accept_mapping(const Value& value) {
  refuse_none(value);
  if (!value.is_object()) refuse("Expected a mapping but got " + kind_of(value) + ".");
  return value;
}

Value accept_mapping_or_none(const Value& value) {
  // Null is passed on as null, not turned into an empty mapping, so the two stay distinct.
  if (value.is_null()) return nullptr;
  return accept_mapping(value);
}

Value accept_list(const Value& value) {
  refuse_none(value);
  if (!value.is_array()) refuse("Expected a list but got " + kind_of(value) + ".");
  return value;
}

std::int64_t accept_key(const Value& value) {
  refuse_none(value);
  if (const auto number = whole_number(value)) return *number;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t number = 0;
    // Checked before parsing because from_chars would accept a leading minus. The text "-5" is
    // thus refused, although the number -5 passes above, and "007" gives 7.
    const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    if (digits_only) {
      // Digits alone do not guarantee a fit: "9223372036854775808" gives a range error and ends in
      // the refusal below.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error == std::errc() && end == text.data() + text.size()) return number;
    }
  }
  refuse("Incorrect type. Expected pk value, received " + kind_of(value) + ".");
}

std::int64_t accept_connector(const Value& value, SqliteRecordStore& records) {
  // Settles the form before the store is asked. The complaint below can therefore quote the value:
  // by then it is a whole number or digits, not a list or mapping.
  const auto key = accept_key(value);
  if (!records.connector_exists(key)) {
    refuse("Invalid pk \"" + host::text_of(value) + "\" - object does not exist.");
  }
  return key;
}

std::optional<std::string> accept_agent(const Value& value, SqliteRecordStore& records) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) refuse("Expected an agent_id text but got " + kind_of(value) + ".");
  // Empty text is not treated as none; it is looked up like other text and refused unless an agent
  // has that id.
  if (!records.agent_exists(value.get_ref<const std::string&>())) {
    refuse("Object with agent_id=" + value.get<std::string>() + " does not exist.");
  }
  return value.get<std::string>();
}

// Keeps a reference to the input, which must outlive this object. An input that is not a mapping
// gets this one complaint, and field() then returns at once, so required fields add no further
// ones.
FieldValidation::FieldValidation(const Value& input) : input_(input) {
  if (!input_.is_object()) {
    complain("non_field_errors",
             "Invalid data. Expected a mapping but got " + kind_of(input_) + ".");
  }
}

void FieldValidation::complain(std::string_view field, const std::string& complaint) {
  // A new field name starts as null, and push_back turns null into a list, so the first complaint
  // needs no special case and later ones are appended.
  detail_[std::string(field)].push_back(complaint);
}

void FieldValidation::raise() const {
  // The field name is repeated for each complaint, as in "connector: This field may not be null.",
  // and entries are parted by a space. Callers should test valid() first, since with nothing filed
  // this still raises, with empty text.
  std::string text;
  for (const auto& [field, complaints] : detail_.items()) {
    for (const auto& complaint : complaints) {
      if (!text.empty()) text += " ";
      text += field + ": " + complaint.get<std::string>();
    }
  }
  throw host::ValidationError(text, detail_);
}

}  // namespace integrations::embedded_host
