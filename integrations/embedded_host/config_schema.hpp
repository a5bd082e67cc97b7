// The embedded host's configuration schema language and the password handling built on it.
//
// A connector's `config_schema` is a mapping
//
//   {"fields": [{"name": "host", "type": "text", "required": true},
//               {"name": "port", "type": "integer"},
//               {"name": "password", "type": "password", "required": true},
//               {"name": "region", "type": "select", "options": ["eu", "us"]}]}
//
// - "name": the key of the field in a configuration mapping (non-empty text).
// - "type": "text", "integer", "number", "boolean", "password" (text, stored encrypted),
//   "json" (any value) or "select" (one of "options", a list of values).
// - "required": true when the field must be present and not empty; false when absent.
// A schema that is none, empty, or has no "fields" accepts any mapping and has no password
// fields. A schema that does not follow this form (a field without a name, an unknown type, a
// select without a list of options, ...) raises host::ConnectorError wherever it is used, so that
// a mistyped password field can never leave a password unprotected.
//
// A value counts as empty when it is none or empty text. An empty value of a field that is not
// required is accepted whatever the field's type.
//
// Masking replaces every non-empty password value with password_mask ("******"); a mask that
// comes back in an update stands for "keep the stored password".
//
// Every function that works on a configuration requires a mapping and raises an ordinary error
// (std::invalid_argument) for anything else; validate_config instead reports a configuration
// that is not a mapping as a ConnectorError, since that is a configuration that does not fit.
// Error texts name fields and rules, never a configuration value.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host/value_depth.hpp"
#include "integrations/embedded_host/password_cipher.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace integrations::embedded_host {

using connectors::host::Value;

inline constexpr std::string_view password_mask = "******";

// How deep a configuration's values may nest: the module's own limit. Outside input any deeper is
// refused at validation, before anything copies it.
using connectors::host::max_configuration_depth;

// Raises host::ConnectorError naming the first field that breaks a rule, e.g.
// "Field 'port' must be an integer" or "Field 'host' is required", or for a configuration nested
// deeper than max_configuration_depth.
void validate_config(const Value& config, const Value& schema);

// Masks, in place, the non-empty password values of the configurations that `mapping` holds
// beside its "config_schema": mapping["config"] when it is a mapping,
// mapping["configuration"]["config"], and the "config" of every item of a list under
// "configurations" or "config". A mapping without a schema is left unchanged.
void omit_password(Value& mapping);

// Gives each password field of `new_config` that is absent, none, empty or the mask the stored
// value, decrypted: the new configuration goes to the connector's code in clear text and is
// encrypted afterwards. A mask with no stored value behind it is removed rather than kept as a
// password.
void update_pwd_field(Value& new_config, const Value& stored_config, const Value& schema,
                      const PasswordCipher& cipher);

// Encrypts, in place, every non-empty text password value not yet in the stored form, so that
// encrypting twice changes nothing. A password value that is neither text nor none is sealed as
// its JSON text. A configuration of none is left as it is; any other value that is not a
// mapping raises std::invalid_argument.
void encrypt_password(const Value& schema, Value& config, const PasswordCipher& cipher);

// Decrypts, in place, every password value in the stored form; one that does not decrypt raises
// host::ConnectorError. Other values are left as they are.
void decrypt_password(Value& config, const Value& schema, const PasswordCipher& cipher);

// The names of the schema's password fields, in schema order, for a caller that decrypts many
// configurations of one schema with decrypt_passwords; a malformed schema raises
// host::ConnectorError as the functions above do.
std::vector<std::string> password_field_names(const Value& schema);
// decrypt_password for the password fields `names`.
void decrypt_passwords(Value& config, const std::vector<std::string>& names,
                       const PasswordCipher& cipher);

}  // namespace integrations::embedded_host
