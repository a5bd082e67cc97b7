// The configuration schema: validation rules and their texts, masking in each answer shape, the
// carry-over of stored passwords, and encryption and decryption in place.
#include "integrations/embedded_host/config_schema.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/file_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using integrations::connectors::host::ConnectorError;
using integrations::connectors::host::Value;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::PasswordCipher;
namespace schema_fns = integrations::embedded_host;

// Every call generates a new key, so a value sealed by one cipher from here cannot be opened by
// another. A test that encrypts and then decrypts must keep a single cipher; the DecryptPassword
// test makes a second one on purpose to get a value under a foreign key.
PasswordCipher fresh_cipher() {
  return PasswordCipher::from_settings(
      FileSettings(Value{{"PASSWORD_KEY", PasswordCipher::generate_key_hex()}}));
}

// Parsed once and shared by reference. It has one required and one optional password field, so
// tests can tell a missing password that matters from one that does not. The options of "region"
// mix texts with the number 7, which lets the tests check that an option matches by type too: 7
// fits, "7" does not.
const Value& sample_schema() {
  static const Value schema = Value::parse(R"({"fields": [
    {"name": "host", "type": "text", "required": true},
    {"name": "port", "type": "integer"},
    {"name": "ratio", "type": "number"},
    {"name": "verify", "type": "boolean"},
    {"name": "password", "type": "password", "required": true},
    {"name": "token", "type": "password"},
    {"name": "extra", "type": "json"},
    {"name": "region", "type": "select", "options": ["eu", "us", 7]}
  ]})");
  return schema;
}

// Holds both required fields and one optional one, so a test case can start from it and spoil a
// single field.
Value valid_config() { return {{"host", "example.org"}, {"password", "s3cret"}, {"port", 443}}; }

// Works on its own copy of the configuration and returns it, so calls can be nested or repeated
// without one case affecting another. An existing key is replaced, a new one added.
Value with(Value config, const std::string& key, Value value) {
  config[key] = std::move(value);
  return config;
}

Value without(Value config, const std::string& key) {
  config.erase(key);
  return config;
}

TEST(ValidateConfig, AcceptsConfigurationsThatFit) {
  // Three rules are easy to miss here: a "number" field takes an integer (2) as well as a fraction
  // (0.25), null counts as no value just as an empty text does, and a key the schema does not list
  // is let through.
  const std::vector<Value> accepted = {
      valid_config(),
      with(valid_config(), "ratio", 2),
      with(valid_config(), "ratio", 0.25),
      with(valid_config(), "verify", false),
      with(valid_config(), "extra", Value::parse(R"({"any": ["value", 1]})")),
      with(valid_config(), "region", "us"),
      with(valid_config(), "region", 7),
      with(valid_config(), "port", ""),  // an empty optional field is no value at all
      with(valid_config(), "port", nullptr),
      with(valid_config(), "unlisted", "kept"),
  };
  for (const auto& config : accepted) {
    EXPECT_NO_THROW(schema_fns::validate_config(config, sample_schema())) << config.dump();
  }
}

TEST(ValidateConfig, NamesTheFieldAndTheRuleButNeverTheValue) {
  struct Case {
    Value config;
    std::string message;
  };
  // Each case breaks one field only, so the expected text does not depend on the order in which
  // fields are checked. The near misses matter most: a numeric text, a fraction and a boolean are
  // all refused for an integer field, with no conversion attempted.
  const std::vector<Case> cases = {
      {.config = without(valid_config(), "host"), .message = "Field 'host' is required"},
      {.config = with(valid_config(), "host", ""), .message = "Field 'host' is required"},
      {.config = with(valid_config(), "host", nullptr), .message = "Field 'host' is required"},
      {.config = without(valid_config(), "password"), .message = "Field 'password' is required"},
      {.config = with(valid_config(), "host", 17), .message = "Field 'host' must be a text"},
      {.config = with(valid_config(), "port", "8080"),
       .message = "Field 'port' must be an integer"},
      {.config = with(valid_config(), "port", 1.5), .message = "Field 'port' must be an integer"},
      {.config = with(valid_config(), "port", true), .message = "Field 'port' must be an integer"},
      {.config = with(valid_config(), "ratio", "hidden-ratio"),
       .message = "Field 'ratio' must be a number"},
      {.config = with(valid_config(), "verify", "true"),
       .message = "Field 'verify' must be a boolean"},
      {.config = with(valid_config(), "password", 424242),
       .message = "Field 'password' must be a text"},
      {.config = with(valid_config(), "region", "hidden-region"),
       .message = "Field 'region' must be one of the options"},
      {.config = with(valid_config(), "region", "7"),
       .message = "Field 'region' must be one of the options"},
  };
  for (const auto& c : cases) {
    try {
      schema_fns::validate_config(c.config, sample_schema());
      ADD_FAILURE() << "accepted " << c.config.dump();
    } catch (const ConnectorError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message, c.message);
      // Looks for every text of the configuration in the message, the valid fields' values
      // included, because errors may be shown where a password must not be. Empty texts are
      // skipped: find("") succeeds at position 0 of any message and would fail the check. Numbers
      // such as 424242 are covered by the exact comparison above.
      for (const auto& [key, value] : c.config.items()) {
        if (value.is_string() && !value.get<std::string>().empty()) {
          EXPECT_EQ(message.find(value.get<std::string>()), std::string::npos) << message;
        }
      }
    }
  }
}

// The mapping check must not hang on the schema: with a null schema there are no fields to check,
// yet a list, a text or null is still refused.
TEST(ValidateConfig, RefusesAConfigurationThatIsNotAMapping) {
  for (const Value& config : {Value::array({1}), Value("text"), Value(nullptr)}) {
    for (const Value& schema : {sample_schema(), Value(nullptr)}) {
      EXPECT_THROW(schema_fns::validate_config(config, schema), ConnectorError) << config.dump();
    }
  }
}

// A configuration whose "extra" value holds lists within lists, so that the configuration as a
// whole is `depth` levels deep. Built by moves, so that no deep copy is ever made.
Value nested_config(int depth) {
  Value inner = 1;
  // The configuration itself is the first level and each list adds one; the innermost 1 adds none.
  // For depth 3 the loop runs for levels 1 and 2 and gives [[1]], which makes mapping, list, list.
  // For depth 1 it does not run and "extra" is plain 1.
  for (int level = 1; level < depth; ++level) {
    Value outer = Value::array();
    outer.push_back(std::move(inner));
    inner = std::move(outer);
  }
  Value config = valid_config();
  config["extra"] = std::move(inner);
  return config;
}

// Pins the boundary from both sides: exactly the limit passes, one level more is refused. The very
// large depths check that the refusal arrives as an ordinary error, where code that recursed
// through all the levels could run out of stack.
TEST(ValidateConfig, RefusesNestingDeeperThanTheLimit) {
  const int limit = schema_fns::max_configuration_depth;
  EXPECT_NO_THROW(schema_fns::validate_config(nested_config(limit), sample_schema()));
  for (int depth : {limit + 1, 10'000, 100'000}) {
    try {
      schema_fns::validate_config(nested_config(depth), sample_schema());
      // Prints the depth rather than the configuration, whose text would hold a pair of brackets
      // for every level.
      ADD_FAILURE() << depth << " levels were accepted";
    } catch (const ConnectorError& error) {
      EXPECT_EQ(std::string(error.what()),
                "The configuration is nested deeper than " + std::to_string(limit) + " levels");
    }
  }
}

TEST(ValidateConfig, ASchemaWithoutFieldsAcceptsAnyMapping) {
  // The value 5 would be refused for "password" under the sample schema. It passes here because
  // field names carry no meaning of their own; only the schema makes a field a password.
  const Value config = {{"anything", Value::array({1, 2})}, {"password", 5}};
  for (const Value& schema :
       {Value(nullptr), Value::object(), Value::parse(R"({"fields": []})"),
        Value::parse(R"({"title": "no fields"})"), Value::parse(R"({"fields": null})")}) {
    EXPECT_NO_THROW(schema_fns::validate_config(config, schema)) << schema.dump();
    EXPECT_NO_THROW(schema_fns::validate_config(Value::object(), schema)) << schema.dump();
  }
}

// A schema that cannot be read fully must stop every operation, since skipping a bad entry could
// leave a password unmasked or unencrypted. The misspelled type "passwrod" is such a case:
// ignoring it would treat the password as an ordinary field.
TEST(ConfigSchema, RefusesMalformedSchemasEverywhereTheyAreUsed) {
  const std::vector<Value> malformed = {
      Value::parse(R"({"fields": "password"})"),
      Value::parse(R"({"fields": ["password"]})"),
      Value::parse(R"({"fields": [{"type": "password"}]})"),
      Value::parse(R"({"fields": [{"name": "", "type": "password"}]})"),
      Value::parse(R"({"fields": [{"name": "password", "type": "passwrod"}]})"),
      Value::parse(R"({"fields": [{"name": "password"}]})"),
      Value::parse(R"({"fields": [{"name": "region", "type": "select"}]})"),
      Value::parse(R"({"fields": [{"name": "host", "type": "text", "required": "yes"}]})"),
      Value::parse(R"([{"name": "password", "type": "password"}])"),
  };
  const auto cipher = fresh_cipher();
  for (const auto& schema : malformed) {
    Value config = {{"password", "s3cret"}};
    Value answer = {{"config_schema", schema}, {"config", config}};
    EXPECT_THROW(schema_fns::validate_config(config, schema), ConnectorError) << schema.dump();
    // Mind the argument order: encrypt_password takes the schema first, while decrypt_password and
    // validate_config take the configuration first. Both are of type Value, so the compiler does
    // not catch every swap.
    EXPECT_THROW(schema_fns::encrypt_password(schema, config, cipher), ConnectorError);
    EXPECT_THROW(schema_fns::decrypt_password(config, schema, cipher), ConnectorError);
    EXPECT_THROW(schema_fns::omit_password(answer), ConnectorError);
    // The refusal has to come before any change: a failed call leaves the configuration as it was
    // handed in.
    EXPECT_EQ(config["password"], "s3cret");
  }
}

TEST(OmitPassword, MasksNonEmptyPasswordsInEachShape) {
  const Value schema = sample_schema();
  // The empty token stays empty after masking, so a reader of the answer can still tell that no
  // token is set.
  const Value clear = {{"host", "h"}, {"password", "s3cret"}, {"token", ""}, {"port", 1}};
  const Value masked = {{"host", "h"}, {"password", "******"}, {"token", ""}, {"port", 1}};
  struct Case {
    const char* shape;
    Value mapping;
    Value expected;
  };
  const std::vector<Case> cases = {
      {.shape = "config",
       .mapping = {{"config_schema", schema}, {"config", clear}},
       .expected = {{"config_schema", schema}, {"config", masked}}},
      {.shape = "configuration.config",
       .mapping = {{"config_schema", schema},
                   {"configuration", {{"name", "n"}, {"config", clear}}}},
       .expected = {{"config_schema", schema},
                    {"configuration", {{"name", "n"}, {"config", masked}}}}},
      {.shape = "configurations[].config",
       .mapping = {{"config_schema", schema},
                   {"configurations",
                    Value::array({{{"config", clear}}, {{"config", clear}}, "odd item"})}},
       .expected = {{"config_schema", schema},
                    {"configurations",
                     Value::array({{{"config", masked}}, {{"config", masked}}, "odd item"})}}},
      {.shape = "config[].config",
       .mapping = {{"config_schema", schema}, {"config", Value::array({{{"config", clear}}})}},
       .expected = {{"config_schema", schema}, {"config", Value::array({{{"config", masked}}})}}},
      {.shape = "no schema", .mapping = {{"config", clear}}, .expected = {{"config", clear}}},
      {.shape = "schema none",
       .mapping = {{"config_schema", nullptr}, {"config", clear}},
       .expected = {{"config_schema", nullptr}, {"config", clear}}},
  };
  // Copies each case because omit_password edits its argument in place and the table is const.
  for (auto c : cases) {
    schema_fns::omit_password(c.mapping);
    EXPECT_EQ(c.mapping, c.expected) << c.shape;
  }
}

TEST(UpdatePwdField, CarriesTheStoredPasswordOverDecrypted) {
  const auto cipher = fresh_cipher();
  Value stored = {{"host", "old"}, {"password", "stored-secret"}};
  // Stores the password in sealed form, so that the clear text expected below can only come from
  // decrypting it during the carry-over.
  schema_fns::encrypt_password(sample_schema(), stored, cipher);
  ASSERT_TRUE(PasswordCipher::is_encrypted(stored["password"].get<std::string>()));

  struct Case {
    const char* what;
    Value new_config;
    Value expected_password;
  };
  // Absent, null, empty and masked all mean "unchanged" and bring back the stored password; only a
  // real new text replaces it. The mask counts as unchanged because a client that read a masked
  // answer sends it back as it stands.
  const std::vector<Case> cases = {
      {.what = "absent", .new_config = {{"host", "new"}}, .expected_password = "stored-secret"},
      {.what = "none",
       .new_config = {{"host", "new"}, {"password", nullptr}},
       .expected_password = "stored-secret"},
      {.what = "empty",
       .new_config = {{"host", "new"}, {"password", ""}},
       .expected_password = "stored-secret"},
      {.what = "masked",
       .new_config = {{"host", "new"}, {"password", "******"}},
       .expected_password = "stored-secret"},
      {.what = "given",
       .new_config = {{"host", "new"}, {"password", "new-secret"}},
       .expected_password = "new-secret"},
  };
  for (auto c : cases) {
    schema_fns::update_pwd_field(c.new_config, stored, sample_schema(), cipher);
    EXPECT_EQ(c.new_config["password"], c.expected_password) << c.what;
    EXPECT_EQ(c.new_config["host"], "new") << c.what;
    // Neither side has a token, so the carry-over must not invent one, not even as null or an
    // empty text.
    EXPECT_FALSE(c.new_config.contains("token")) << c.what;

    // Encrypting the carried-over configuration seals the clear text exactly once.
    schema_fns::encrypt_password(sample_schema(), c.new_config, cipher);
    // One decryption has to give the clear text. Had the value been sealed twice, the result here
    // would still be in sealed form.
    EXPECT_EQ(cipher.decrypt(c.new_config["password"].get<std::string>()), c.expected_password);
  }
}

// Covers both ways of having nothing stored: "password" is stored empty and "token" is not stored
// at all. Keeping the mask would save the asterisks as if they were the password.
TEST(UpdatePwdField, DropsAMaskThatHasNoStoredPasswordBehindIt) {
  const auto cipher = fresh_cipher();
  Value new_config = {{"host", "h"}, {"password", "******"}, {"token", "******"}};
  schema_fns::update_pwd_field(new_config, {{"password", ""}}, sample_schema(), cipher);
  EXPECT_EQ(new_config, Value({{"host", "h"}}));
  // With the mask gone the required field is missing, so validation reports it instead of
  // accepting the placeholder.
  EXPECT_THROW(schema_fns::validate_config(new_config, sample_schema()), ConnectorError);
}

TEST(EncryptPassword, EncryptsOnlyClearPasswordsSoThatTwiceIsHarmless) {
  const auto cipher = fresh_cipher();
  Value config = {{"host", "h"}, {"password", "s3cret"}, {"token", ""}, {"port", 1}};
  schema_fns::encrypt_password(sample_schema(), config, cipher);
  // Kept to compare with the result of the second call, which must recognise the sealed password
  // and leave it alone; sealing it again would change the text.
  const Value once = config;
  schema_fns::encrypt_password(sample_schema(), config, cipher);
  EXPECT_EQ(config, once);
  EXPECT_EQ(config["host"], "h");
  EXPECT_EQ(config["token"], "");
  EXPECT_NE(config["password"], "s3cret");

  schema_fns::decrypt_password(config, sample_schema(), cipher);
  EXPECT_EQ(config, Value({{"host", "h"}, {"password", "s3cret"}, {"token", ""}, {"port", 1}}));
}

// A password given as a number or a list is refused by validation, but a failure
// acknowledgement still carries the request: the value must not cross the bus readable.
TEST(EncryptPassword, SealsAPasswordThatIsNotText) {
  const auto cipher = fresh_cipher();
  const std::vector<Value> given = {Value(123456), Value(true), Value::array({"a", "b"}),
                                    Value{{"pin", 42}}, Value(0.5)};
  for (const auto& password : given) {
    Value config = {{"host", "h"}, {"password", password}};
    schema_fns::encrypt_password(sample_schema(), config, cipher);
    ASSERT_TRUE(config["password"].is_string()) << password.dump();
    EXPECT_TRUE(PasswordCipher::is_encrypted(config["password"].get<std::string>()))
        << password.dump();
    // What gets sealed is the value's JSON text, so decrypting gives a text and not the original
    // type: 123456 comes back as "123456", and the list as its JSON form.
    EXPECT_EQ(cipher.decrypt(config["password"].get<std::string>()), password.dump());
    EXPECT_EQ(config["host"], "h");
  }
  // Null holds nothing to hide and stays null, so it still reads as "no password" afterwards.
  Value none = {{"password", nullptr}};
  schema_fns::encrypt_password(sample_schema(), none, cipher);
  EXPECT_EQ(none, Value({{"password", nullptr}}));
}

TEST(DecryptPassword, LeavesValuesNotInTheStoredFormAndRefusesThoseThatFail) {
  const auto cipher = fresh_cipher();
  const auto foreign = fresh_cipher().encrypt("other-key-secret");
  // The sealed text sits in "host", which is not a password field, so it must come back untouched
  // even though this cipher could not open it. The clear password lacks the stored form and is
  // passed through as it is.
  Value config = {{"password", "legacy-clear"}, {"host", foreign}};
  schema_fns::decrypt_password(config, sample_schema(), cipher);
  EXPECT_EQ(config, Value({{"password", "legacy-clear"}, {"host", foreign}}));

  Value refused = {{"password", foreign}};
  try {
    schema_fns::decrypt_password(refused, sample_schema(), cipher);
    ADD_FAILURE() << "a password under another key was decrypted";
  } catch (const ConnectorError& error) {
    // The text names neither the value nor the key, only that decryption failed.
    EXPECT_STREQ(error.what(), "a password value could not be decrypted");
  }
}

TEST(ConfigSchema, ANonMappingConfigurationIsAnOrdinaryError) {
  const auto cipher = fresh_cipher();
  const Value schema = sample_schema();
  // A configuration of the wrong kind is a caller's mistake here and raises std::invalid_argument,
  // unlike in validate_config, which answers with a ConnectorError. The second and third entries
  // try update_pwd_field with the bad value as the new and then as the stored configuration.
  const std::vector<std::function<void(Value&)>> uses = {
      [&](Value& v) { schema_fns::omit_password(v); },
      [&](Value& v) { schema_fns::update_pwd_field(v, Value::object(), schema, cipher); },
      [&](Value& v) {
        Value config = Value::object();
        schema_fns::update_pwd_field(config, v, schema, cipher);
      },
      [&](Value& v) { schema_fns::decrypt_password(v, schema, cipher); },
  };
  for (const auto& use : uses) {
    // Each use gets its own copy, since the functions take a value they may change.
    for (Value value : {Value(nullptr), Value::array({"password"}), Value("password")}) {
      try {
        use(value);
        ADD_FAILURE() << "accepted " << value.dump();
      } catch (const ConnectorError&) {
        ADD_FAILURE() << "raised a ConnectorError for " << value.dump();
      } catch (const std::invalid_argument&) {
      }
    }
  }
  // Encryption leaves none as it is: a request without a configuration hands over none.
  Value none;
  schema_fns::encrypt_password(schema, none, cipher);
  EXPECT_TRUE(none.is_null());
  // Null is the only non-mapping that encryption lets pass; a list or a text is still refused.
  for (Value value : {Value::array({"password"}), Value("password")}) {
    try {
      schema_fns::encrypt_password(schema, value, cipher);
      ADD_FAILURE() << "accepted " << value.dump();
    } catch (const ConnectorError&) {
      ADD_FAILURE() << "raised a ConnectorError for " << value.dump();
    } catch (const std::invalid_argument&) {
    }
  }
}

}  // namespace
