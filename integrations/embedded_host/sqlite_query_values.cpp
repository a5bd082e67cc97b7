// Query arguments and JSON-valued fields as SQLite values.
#include "integrations/embedded_host/sqlite_query_values.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/stored_json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

// How a refused value is named in an error text. A container is named by its kind alone, so that
// no submitted configuration can reach a message this way.
std::string shown(const Value& value) {
  if (value.is_object()) return "a mapping";
  if (value.is_array()) return "a list";
  return "'" + host::text_of(value) + "'";
}

// Being noreturn lets id_argument end in a call to this without a return statement after it.
[[noreturn]] void refuse_id(const Value& value) {
  throw host::DataLayerError("Field 'id' expected a number but got " + shown(value) + ".");
}

}  // namespace

std::optional<std::int64_t> id_argument(const Value& value) {
  if (value.is_null()) return std::nullopt;
  // The unsigned test must come first, because is_number_integer() is also true for unsigned
  // numbers. Without it 9223372036854775808 would be read as a signed number and wrap to a
  // negative id.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      refuse_id(value);
    }
    return static_cast<std::int64_t>(number);
  }
  // Negative numbers pass here, although the text "-5" is refused below. Truth values and
  // fractions such as 3.0 are not integers to the JSON library and fall through to the refusal.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // all_of is true for an empty text, so emptiness is tested separately. The digit check also
    // keeps out a minus sign, which from_chars would accept. "007" passes and gives 7.
    const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    std::int64_t number = 0;
    if (digits_only) {
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      // Digits alone can still overflow: "99999999999999999999" sets an error here and falls
      // through to the refusal.
      if (error == std::errc() && end == text.data() + text.size()) return number;
    }
  }
  refuse_id(value);
}

std::optional<std::string> text_argument(const Value& value, std::string_view field) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() || value.is_array() || value.is_binary()) {
    throw host::DataLayerError("Field '" + std::string(field) + "' expected a text but got " +
                               shown(value) + ".");
  }
  return host::text_of(value);
}

std::optional<std::string> json_column(const Value& value, std::string_view field) {
  if (value.is_null()) return std::nullopt;
  try {
    // dump() throws on bytes that are not UTF-8. An empty mapping becomes "{}" and a text keeps
    // its quotes, so only none becomes NULL.
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    throw host::DataLayerError("Field '" + std::string(field) +
                               "' holds text that is not valid UTF-8.");
  }
}

Value read_json_column(const SqliteStatement& statement, int index) {
  if (statement.column_is_null(index)) return nullptr;
  try {
    return read_stored_json(statement.column_view(index));
  } catch (const nlohmann::json::exception& error) {
    throw host::DataLayerError(std::string("the record store holds a damaged value: ") +
                               error.what());
  }
}

void bind_json_scalar(SqliteStatement& statement, int index, const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      statement.bind_null(index);
      return;
    case Value::value_t::boolean:
      // json_extract yields 1 and 0 for true and false, so a bound true also equals a stored
      // number 1.
      statement.bind_int(index, value.get<bool>() ? 1 : 0);
      return;
    case Value::value_t::number_integer:
      statement.bind_int(index, value.get<std::int64_t>());
      return;
    case Value::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        statement.bind_int(index, static_cast<std::int64_t>(number));
      } else {
        statement.bind_real(index, static_cast<double>(number));  // as json_extract yields it
      }
      return;
    }
    case Value::value_t::number_float:
      statement.bind_real(index, value.get<double>());
      return;
    case Value::value_t::string:
      // The text is bound bare, without the quotes json_column would add, because json_extract
      // strips them too.
      statement.bind_text(index, value.get_ref<const std::string&>());
      return;
    case Value::value_t::array:
    case Value::value_t::object:
    case Value::value_t::binary:
      // The dereference always finds a text, since json_column gives nullopt only for null, which
      // the first case has taken. This function gets no field name, so a refusal names
      // remote_status.
      statement.bind_text(index, *json_column(value, "remote_status"));
      return;
  }
}

}  // namespace integrations::embedded_host
