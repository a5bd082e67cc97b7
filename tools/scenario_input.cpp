// The place-aware scenario reader.
#include "tools/scenario_input.hpp"

#include <algorithm>
#include <cctype>

namespace integrations::tools {

namespace {

// The cast to unsigned char is needed because std::isdigit is undefined for negative char values,
// which non-ASCII text can produce. An empty key is not plain.
bool is_plain_name(std::string_view key) {
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key.front())) != 0) return false;
  return std::all_of(key.begin(), key.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// Under "nodes[1]", the key "name" gives "nodes[1].name", while "my-key" gives
// "nodes[1]["my-key"]". Using dump quotes and escapes the odd key, so the place stays unambiguous.
std::string child_place(const std::string& parent, std::string_view key) {
  if (is_plain_name(key)) {
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
  }
  return parent + "[" + Value(std::string(key)).dump() + "]";
}

std::string list_of_names(std::initializer_list<std::string_view> names) {
  std::string text;
  for (auto name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

std::string kind_of(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      return "a mapping";
    case Value::value_t::array:
      return "a list";
    case Value::value_t::string:
      return "text";
    case Value::value_t::boolean:
      return "a truth value";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "an integer";
    case Value::value_t::number_float:
      return "a number";
    case Value::value_t::null:
      return "none";
    default:
      return "an unusable value";
  }
}

// Always throws. The readers below rely on this: the code after a failed check is never reached.
void Input::fail(const std::string& problem) const {
  throw ScenarioError((place_.empty() ? std::string("the scenario") : place_) + ": " + problem);
}

// Checking for a mapping first keeps a list or text from passing as a mapping that lacks the key.
// A key holding null is found; only an absent key gives nullopt.
std::optional<Input> Input::find(std::string_view key) const {
  mapping();
  auto found = value_->find(std::string(key));
  if (found == value_->end()) return std::nullopt;
  return Input(*found, child_place(place_, key));
}

Input Input::at(std::string_view key) const {
  auto found = find(key);
  // The temporary Input exists only to report the missing child's place; the parent's value in it
  // is never read.
  if (!found) Input(*value_, child_place(place_, key)).fail("missing");
  return *found;
}

std::vector<Input> Input::items() const {
  list();
  std::vector<Input> result;
  for (std::size_t index = 0; index < value_->size(); ++index) {
    result.push_back(Input((*value_)[index], place_ + "[" + std::to_string(index) + "]"));
  }
  return result;
}

std::vector<std::pair<std::string, Input>> Input::entries() const {
  mapping();
  std::vector<std::pair<std::string, Input>> result;
  for (auto entry = value_->begin(); entry != value_->end(); ++entry) {
    result.emplace_back(entry.key(), Input(entry.value(), child_place(place_, entry.key())));
  }
  return result;
}

// Stops at the first unknown key and reports it at that key's own place, so a misspelt optional
// key is refused instead of silently ignored.
void Input::only_keys(std::initializer_list<std::string_view> allowed) const {
  for (const auto& [key, entry] : entries()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      entry.fail("unknown key (expected one of: " + list_of_names(allowed) + ")");
    }
  }
}

const Input& Input::mapping() const {
  if (!value_->is_object()) fail("expected a mapping, got " + kind_of(*value_));
  return *this;
}

const Input& Input::list() const {
  if (!value_->is_array()) fail("expected a list, got " + kind_of(*value_));
  return *this;
}

std::string Input::text() const {
  if (!value_->is_string()) fail("expected text, got " + kind_of(*value_));
  return value_->get<std::string>();
}

bool Input::flag() const {
  if (!value_->is_boolean()) fail("expected true or false, got " + kind_of(*value_));
  return value_->get<bool>();
}

// A value such as 2.0 is refused, as it is stored as a float. The unsigned check matters because
// 9223372036854775808 would otherwise turn negative in the conversion; 9223372036854775807 is the
// largest accepted.
std::int64_t Input::integer() const {
  if (!value_->is_number_integer()) fail("expected an integer, got " + kind_of(*value_));
  if (value_->is_number_unsigned() &&
      value_->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    fail("integer out of range");
  }
  return value_->get<std::int64_t>();
}

// One item that is not text refuses the whole list, with the item's own index in the place, such
// as "argv[2]".
std::vector<std::string> Input::texts() const {
  std::vector<std::string> result;
  for (const auto& item : items()) result.push_back(item.text());
  return result;
}

}  // namespace integrations::tools
