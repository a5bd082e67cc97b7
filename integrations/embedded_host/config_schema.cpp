// Reading configuration schemas, validating configurations against them, and masking,
// carrying over, encrypting and decrypting their password fields.
#include "integrations/embedded_host/config_schema.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/value_depth.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace {

using connectors::host::ConnectorError;
using connectors::host::truthy;

struct SchemaField {
  std::string name;
  std::string type;
  bool required = false;
  Value options;
};

constexpr std::array<std::string_view, 7> known_types = {"text",     "integer", "number", "boolean",
                                                         "password", "json",    "select"};

[[noreturn]] void malformed_schema(const std::string& what) {
  throw ConnectorError("The connector's configuration schema is malformed: " + what);
}

SchemaField read_field(const Value& entry) {
  if (!entry.is_object()) malformed_schema("every entry of \"fields\" must be a mapping");
  auto name = entry.find("name");
  if (name == entry.end() || !name->is_string() || name->get<std::string>().empty()) {
    malformed_schema("every field needs a non-empty text \"name\"");
  }
  SchemaField field;
  field.name = name->get<std::string>();
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string() ||
      std::find(known_types.begin(), known_types.end(), type->get<std::string>()) ==
          known_types.end()) {
    malformed_schema("field '" + field.name + "' has no known \"type\"");
  }
  field.type = type->get<std::string>();
  if (auto required = entry.find("required"); required != entry.end()) {
    if (!required->is_boolean()) {
      malformed_schema("\"required\" of field '" + field.name + "' must be true or false");
    }
    field.required = required->get<bool>();
  }
  if (field.type == "select") {
    auto options = entry.find("options");
    if (options == entry.end() || !options->is_array()) {
      malformed_schema("select field '" + field.name + "' needs a list of \"options\"");
    }
    field.options = *options;
  }
  return field;
}

// A schema read into its fields, and the names of its password fields in schema order.
struct SchemaAnalysis {
  std::vector<SchemaField> fields;
  std::vector<std::string> passwords;
};

SchemaAnalysis analyse(const Value& schema) {
  SchemaAnalysis analysis;
  if (!truthy(schema)) return analysis;
  if (!schema.is_object()) malformed_schema("it must be a mapping");
  auto fields = schema.find("fields");
  if (fields == schema.end() || fields->is_null()) return analysis;
  if (!fields->is_array()) malformed_schema("\"fields\" must be a list");
  for (const auto& entry : *fields) analysis.fields.push_back(read_field(entry));
  for (const auto& field : analysis.fields) {
    if (field.type == "password") analysis.passwords.push_back(field.name);
  }
  return analysis;
}

// One operation hands the same connector's schema to several of these functions in turn, and
// get_configuration hands it over once for every configuration: each thread keeps its last
// analysis and reuses it while the schema it is given is equal to the one analysed. A malformed
// schema is never kept, so it raises at every use.
const SchemaAnalysis& analysed(const Value& schema) {
  thread_local std::optional<std::pair<Value, SchemaAnalysis>> last;
  if (last && last->first == schema) return last->second;
  SchemaAnalysis analysis = analyse(schema);
  last.emplace(schema, std::move(analysis));
  return last->second;
}

const std::vector<SchemaField>& schema_fields(const Value& schema) {
  return analysed(schema).fields;
}

const std::vector<std::string>& password_fields(const Value& schema) {
  return analysed(schema).passwords;
}

bool is_empty_value(const Value& value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

bool is_mask(const Value& value) {
  return value.is_string() && value.get<std::string>() == password_mask;
}

void require_mapping(const Value& value, const char* what) {
  if (!value.is_object()) {
    throw std::invalid_argument(std::string(what) + " must be a mapping, not a value of type " +
                                value.type_name());
  }
}

// The rule a non-empty value breaks, or empty text when it fits the field.
std::string broken_rule(const SchemaField& field, const Value& value) {
  if (field.type == "text" || field.type == "password") {
    return value.is_string() ? "" : "must be a text";
  }
  if (field.type == "integer") return value.is_number_integer() ? "" : "must be an integer";
  if (field.type == "number") return value.is_number() ? "" : "must be a number";
  if (field.type == "boolean") return value.is_boolean() ? "" : "must be a boolean";
  if (field.type == "select") {
    const auto& options = field.options;
    return std::find(options.begin(), options.end(), value) != options.end()
               ? ""
               : "must be one of the options";
  }
  return "";  // "json" takes any value
}

void mask_passwords(Value& config, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto found = config.find(name);
    if (found != config.end() && !is_empty_value(*found)) *found = password_mask;
  }
}

void mask_config_of_items(Value& list, const std::vector<std::string>& names) {
  for (auto& item : list) {
    if (!item.is_object()) continue;
    auto config = item.find("config");
    if (config != item.end() && config->is_object()) mask_passwords(*config, names);
  }
}

}  // namespace

void validate_config(const Value& config, const Value& schema) {
  const auto& fields = schema_fields(schema);
  if (!config.is_object()) throw ConnectorError("The configuration must be a mapping");
  if (connectors::host::nested_deeper_than(config, max_configuration_depth)) {
    throw ConnectorError("The configuration is nested deeper than " +
                         std::to_string(max_configuration_depth) + " levels");
  }
  for (const auto& field : fields) {
    auto found = config.find(field.name);
    if (found == config.end() || is_empty_value(*found)) {
      if (field.required) throw ConnectorError("Field '" + field.name + "' is required");
      continue;
    }
    if (auto rule = broken_rule(field, *found); !rule.empty()) {
      throw ConnectorError("Field '" + field.name + "' " + rule);
    }
  }
}

void omit_password(Value& mapping) {
  require_mapping(mapping, "the mapping to mask");
  auto schema = mapping.find("config_schema");
  if (schema == mapping.end()) return;
  const auto& names = password_fields(*schema);
  if (names.empty()) return;

  if (auto config = mapping.find("config"); config != mapping.end()) {
    if (config->is_object()) mask_passwords(*config, names);
    if (config->is_array()) mask_config_of_items(*config, names);
  }
  if (auto configuration = mapping.find("configuration");
      configuration != mapping.end() && configuration->is_object()) {
    auto config = configuration->find("config");
    if (config != configuration->end() && config->is_object()) mask_passwords(*config, names);
  }
  if (auto configurations = mapping.find("configurations");
      configurations != mapping.end() && configurations->is_array()) {
    mask_config_of_items(*configurations, names);
  }
}

void update_pwd_field(Value& new_config, const Value& stored_config, const Value& schema,
                      const PasswordCipher& cipher) {
  require_mapping(new_config, "the new configuration");
  require_mapping(stored_config, "the stored configuration");
  for (const auto& name : password_fields(schema)) {
    auto current = new_config.find(name);
    const bool keeps_stored =
        current == new_config.end() || is_empty_value(*current) || is_mask(*current);
    if (!keeps_stored) continue;
    auto stored = stored_config.find(name);
    if (stored == stored_config.end() || is_empty_value(*stored)) {
      if (current != new_config.end() && is_mask(*current)) new_config.erase(name);
      continue;
    }
    auto plain = stored->is_string()
                     ? cipher.decrypt_if_encrypted(stored->get_ref<const std::string&>())
                     : std::nullopt;
    new_config[name] = plain ? Value(std::move(*plain)) : *stored;
  }
}

void encrypt_password(const Value& schema, Value& config, const PasswordCipher& cipher) {
  // A request without a configuration hands over none: there is nothing to encrypt.
  if (config.is_null()) return;
  require_mapping(config, "the configuration to encrypt");
  for (const auto& name : password_fields(schema)) {
    auto found = config.find(name);
    if (found == config.end() || found->is_null()) continue;
    // Validation refuses a password that is not text, yet a failure acknowledgement still
    // carries the request: such a value is sealed as its JSON text rather than sent readable.
    if (!found->is_string()) {
      *found = cipher.encrypt(found->dump());
      continue;
    }
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty() || PasswordCipher::is_encrypted(text)) continue;
    *found = cipher.encrypt(text);
  }
}

void decrypt_password(Value& config, const Value& schema, const PasswordCipher& cipher) {
  decrypt_passwords(config, password_fields(schema), cipher);
}

std::vector<std::string> password_field_names(const Value& schema) {
  return password_fields(schema);
}

void decrypt_passwords(Value& config, const std::vector<std::string>& names,
                       const PasswordCipher& cipher) {
  require_mapping(config, "the configuration to decrypt");
  for (const auto& name : names) {
    auto found = config.find(name);
    if (found == config.end() || !found->is_string()) continue;
    if (auto plain = cipher.decrypt_if_encrypted(found->get_ref<const std::string&>())) {
      *found = std::move(*plain);
    }
  }
}

}  // namespace integrations::embedded_host
