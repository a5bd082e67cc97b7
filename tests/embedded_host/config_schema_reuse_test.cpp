// The schema functions reuse the analysis of the schema they were last given: a schema that
// differs, even one changed in place since, must be judged by its own fields, and a malformed one
// must be refused at every use.
#include "integrations/embedded_host/config_schema.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/file_settings.hpp"

#include <gtest/gtest.h>

namespace {

using integrations::connectors::host::ConnectorError;
using integrations::connectors::host::Value;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::PasswordCipher;
namespace schema_fns = integrations::embedded_host;

// Switches or edits schemas between calls, so that an analysis wrongly kept from the call before
// would change the outcome. The order of the calls is therefore the point of each test. The tests
// go through validation, encryption and masking, and build their schemas here from a JSON list of
// fields.
Value schema_of(const char* fields) {
  return Value::parse(std::string(R"({"fields": )") + fields + "}");
}

TEST(ConfigSchemaReuse, EachSchemaIsJudgedByItsOwnFieldsWhateverCameBefore) {
  const Value needs_host = schema_of(R"([{"name": "host", "type": "text", "required": true}])");
  const Value needs_port = schema_of(R"([{"name": "port", "type": "integer", "required": true}])");
  const Value host_only = {{"host", "example.org"}};
  // The second turn judges needs_host straight after needs_port, a switch the first turn does not
  // make.
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_NO_THROW(schema_fns::validate_config(host_only, needs_host));
    EXPECT_THROW(schema_fns::validate_config(host_only, needs_port), ConnectorError);
  }
}

TEST(ConfigSchemaReuse, ASchemaChangedInPlaceIsReadAgain) {
  const auto cipher = PasswordCipher::from_settings(
      FileSettings(Value{{"PASSWORD_KEY", PasswordCipher::generate_key_hex()}}));
  Value schema = schema_of(R"([{"name": "user", "type": "text"}])");
  Value config = {{"user", "admin"}, {"secret", "s3cret"}};
  schema_fns::encrypt_password(schema, config, cipher);
  // "secret" is not a field of the schema yet, so it stays readable. This call also leaves the
  // one-field schema as the last one given.
  EXPECT_EQ(config["secret"], "s3cret");

  // The schema stays the same object, so recognising it by its address alone would miss the new
  // password field.
  schema["fields"].push_back(Value{{"name", "secret"}, {"type", "password"}});
  schema_fns::encrypt_password(schema, config, cipher);
  EXPECT_TRUE(PasswordCipher::is_encrypted(config["secret"].get<std::string>()));
  Value answer = {{"config_schema", schema}, {"config", config}};
  // Masking takes the schema from inside the answer, and must find the added field there as well.
  schema_fns::omit_password(answer);
  EXPECT_EQ(answer["config"]["secret"], schema_fns::password_mask);
}

TEST(ConfigSchemaReuse, AMalformedSchemaIsRefusedAtEveryUse) {
  const Value good = schema_of(R"([{"name": "host", "type": "text"}])");
  const Value malformed = schema_of(R"([{"name": "host", "type": "colour"}])");
  const Value config = {{"host", "example.org"}};
  // A good schema goes first, so that its analysis is there to be reused by mistake.
  schema_fns::validate_config(config, good);
  EXPECT_THROW(schema_fns::validate_config(config, malformed), ConnectorError);
  // The second refusal shows that the failed attempt left nothing behind that passes for a valid
  // analysis.
  EXPECT_THROW(schema_fns::validate_config(config, malformed), ConnectorError);
  EXPECT_NO_THROW(schema_fns::validate_config(config, good));
}

}  // namespace
