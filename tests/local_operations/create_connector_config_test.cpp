// Creating a configuration on this node: what is stored, counted, acknowledged, answered and
// handed to the connector's code, on the main paths, at each failing host call and when the
// request belongs to the active primary.
#include "tests/support/configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The password in plain text. The tests search for it, or compare with it, to tell a raw password
// from an encrypted or masked one.
constexpr const char* kSecret = "s3cret-pass";

class ConfigurationCreateTest : public ConfigurationTest {
 protected:
  // The 4 is the connector's configuration count at the start, so count() gives 5 after one
  // successful create and stays at 4 after a create that stored nothing.
  ConfigurationCreateTest() : ConfigurationTest(4) {
    data = Value::object({{"connector", connector.id},
                          {"name", "night shift"},
                          {"config", {{"host", "mail.example"}, {"password", kSecret}}}});
  }

  // Puts a default configuration straight into the records without going through the create. The
  // connector's count is not raised by it, which is why tests using it still expect 4 after a
  // refusal.
  host::Configuration stored_default(const std::string& config_id, const std::string& agent) {
    add_agent(agent);
    host::Configuration configuration;
    configuration.config_id = config_id;
    configuration.name = config_id;
    configuration.is_default = true;
    configuration.connector = connector.id;
    configuration.agent = agent;
    return add_configuration(configuration);
  }
  // Takes a Value and not a string, because a create that fails early may leave no id to look up.
  std::optional<host::Configuration> stored(const Value& config_id) {
    return platform.records().first_configuration_with_config_id(config_id);
  }
  void expect_secret_kept(const host::Response& answer) { expect_secrets_kept(answer, {kSecret}); }

  Value data;
};

TEST_F(ConfigurationCreateTest, StoresEncryptedCountsAcknowledgesAndAnswersMasked) {
  const host::Response answer = self().create_connector_config(data);

  ASSERT_EQ(answer.status, 201);
  // The call writes the generated id into the mapping it was given, which is how the caller learns
  // it.
  const Value config_id = data["config_id"];
  // The third group must start with 4, the version digit of a randomly generated UUID.
  EXPECT_TRUE(std::regex_match(config_id.get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-"
                                          "[0-9a-f]{12}")));
  // The caller's own mapping: the new id last, its "config" encrypted in place.
  EXPECT_EQ(data.back(), config_id);
  // Read after the call, so this is the encrypted text. The same text must turn up in the record
  // and in the acknowledgement.
  const Value encrypted = data["config"]["password"];
  EXPECT_NE(encrypted, kSecret);

  const auto record = stored(config_id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->name, "night shift");
  EXPECT_FALSE(record->is_default);
  // The request names no agent, so the configuration falls to the connector's own.
  EXPECT_EQ(record->agent, "self-agent");
  EXPECT_EQ(record->config, Value::object({{"host", "mail.example"}, {"password", encrypted}}));
  EXPECT_EQ(count(), 5);

  // The expected acknowledgement payload in full. It is compared as dumped text, so the order of
  // the entries counts as well as their values, and its config holds the encrypted password.
  Value saved = Value::object({{"id", record->pk},
                               {"config_id", config_id},
                               {"name", "night shift"},
                               {"default", false},
                               {"config", record->config},
                               {"connector", connector.id},
                               {"agent", "self-agent"},
                               {"status",
                                {{"status", "finished"},
                                 {"message",
                                  "Connector imap version 2.1.0 as been configured "
                                  "successfully"}}},
                               {"remote_status", nullptr},
                               {"connector_name", "imap"},
                               {"connector_version", "2.1.0"}});
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.dump(),
            Value::object({{"payload", saved},
                           {"name", "configure_connector_ack"},
                           {"method", "receiveRemoteConnectorInstructionRequest"},
                           {"verb", "POST"},
                           {"target", "self-agent"}})
                .dump());
  // The answer equals the acknowledgement except for the password: encrypted in what is broadcast,
  // masked in what is returned.
  saved["config"]["password"] = "******";
  EXPECT_EQ(answer.body->dump(), saved.dump());

  // The connector's code gets the password in plain text, unlike the record, the broadcast and the
  // answer. The hook's mapping is the requested config with config_id and name added after its own
  // entries.
  const auto hooks = code->calls();
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].hook, "on_add_config");
  EXPECT_EQ(hooks[0].arguments.dump(), Value::array({{{"host", "mail.example"},
                                                      {"password", kSecret},
                                                      {"config_id", config_id},
                                                      {"name", "night shift"}},
                                                     true})
                                           .dump());
  expect_secret_kept(answer);
}

// The input is validated before the store is taken; what the create saves is what is held once it
// is: a copy stored or removed meanwhile is found there, and the input validated again against it.
TEST_F(ConfigurationCreateTest, WhatIsHeldOnceTheStoreIsTakenIsWhatTheCreateSaves) {
  enum class Meanwhile { nothing, stored, removed };
  struct Case {
    const char* label;
    bool held_before;
    Meanwhile meanwhile;
    std::int64_t count_change;
    std::size_t validations;
  };
  int pass = 0;
  for (const Case& c :
       {Case{"nothing changes", false, Meanwhile::nothing, 1, 1},
        Case{"a copy is stored meanwhile", false, Meanwhile::stored, 0, 2},
        Case{"the held copy is removed meanwhile", true, Meanwhile::removed, 1, 2}}) {
    SCOPED_TRACE(c.label);
    const std::string config_id = "raced-" + std::to_string(pass++);
    host::Configuration other;
    other.config_id = config_id;
    other.name = "other writer";
    other.connector = connector.id;
    other.agent = "self-agent";
    std::int64_t held_pk = c.held_before ? add_configuration(other).pk : 0;
    calls.plan_interleaving({"records.in_transaction", 1, [&] {
                               if (c.meanwhile == Meanwhile::stored) {
                                 platform.records().save_configuration(other);
                               } else if (c.meanwhile == Meanwhile::removed) {
                                 static_cast<void>(  // gone is what is meant
                                     platform.records().delete_configuration(held_pk));
                               }
                             }});
    const std::int64_t count_before = count();
    Value request = data;
    request["config_id"] = config_id;

    ASSERT_EQ(self().create_connector_config(request).status, 201);

    const auto copies =
        platform.records().configurations_with_config_id_and_agent(config_id, "self-agent");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, "night shift");
    EXPECT_EQ(count(), count_before + c.count_change);
    EXPECT_EQ(calls.calls_named("configuration_serializer.is_valid").size(), c.validations);
    EXPECT_EQ(ack_states().back(), "finished");
    calls.clear();
  }
}

TEST_F(ConfigurationCreateTest, GeneratesAnIdOnlyWhereTheRequestGivesNone) {
  struct Case {
    const char* name;
    Value config_id;  // null: no entry
    bool generated;
  };
  // An empty id counts as no id at all, so the first two cases must both end with a generated one;
  // only "given-7" is kept.
  for (const Case& c : {Case{"no config_id", nullptr, true}, Case{"an empty one", "", true},
                        Case{"a given one", "given-7", false}}) {
    // A fresh copy for each case, since the create writes the id into its argument and a later
    // case would otherwise find the earlier id there.
    Value request = data;
    if (!c.config_id.is_null()) request["config_id"] = c.config_id;

    ASSERT_EQ(self().create_connector_config(request).status, 201) << c.name;

    const Value used = request["config_id"];
    if (c.generated) {
      // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
      EXPECT_EQ(used.get<std::string>().size(), 36u) << c.name;
    } else {
      EXPECT_EQ(used, "given-7");
    }
    // The id in the request must be the very one in the record, the acknowledgement and the hook;
    // generating it more than once would break one of these three checks.
    EXPECT_TRUE(stored(used).has_value()) << c.name;
    EXPECT_EQ(broadcasts().back().fields["payload"]["config_id"], used) << c.name;
    EXPECT_EQ(code->calls().back().arguments[0]["config_id"], used) << c.name;
  }
}

// A config_id names one configuration of an agent: a create of one already held (a request
// repeated after a timeout) updates that copy uncounted and acknowledges it as created, while one
// held under another agent is another configuration.
TEST_F(ConfigurationCreateTest, ACreateOfAHeldConfigIdUpdatesThatCopyUncounted) {
  struct Case {
    const char* label;
    const char* agent_of_held;
    std::size_t copies;
    std::int64_t count_change;
  };
  for (const Case& c : {Case{"held by this agent", "self-agent", 1, 0},
                        Case{"held by another agent", "other-agent", 2, 1}}) {
    SCOPED_TRACE(c.label);
    const std::string config_id = std::string("held-") + c.agent_of_held;
    add_agent(c.agent_of_held);
    host::Configuration held;
    held.config_id = config_id;
    held.name = "before";
    held.connector = connector.id;
    held.agent = c.agent_of_held;
    add_configuration(held);
    const std::int64_t count_before = count();
    platform.bus().clear();
    Value request = data;
    request["config_id"] = config_id;
    request["agent"] = "self-agent";

    ASSERT_EQ(self().create_connector_config(request).status, 201);

    const auto copies =
        platform.records().configurations_with_config_id_and_agent(config_id, "self-agent");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].name, "night shift");
    EXPECT_EQ(count(), count_before + c.count_change);
    std::size_t all = 0;
    for (const auto& configuration : platform.records().configurations_of_connector(connector.id)) {
      all += configuration.config_id == config_id;
    }
    EXPECT_EQ(all, c.copies);
    EXPECT_EQ(broadcasts().back().fields["name"], "configure_connector_ack");
    EXPECT_EQ(ack_states(), std::vector<std::string>{"finished"});
  }
}

TEST_F(ConfigurationCreateTest, AnUnnamedConfigurationIsStoredWithEmptyNameButHookedWithNone) {
  data.erase("name");

  ASSERT_EQ(self().create_connector_config(data).status, 201);

  // The missing name takes two forms: an empty string in the record and a null for the connector's
  // code. Connector code therefore cannot count on the name being a string.
  EXPECT_EQ(stored(data["config_id"])->name, "");
  EXPECT_TRUE(code->calls().at(0).arguments[0]["name"].is_null());
}

TEST_F(ConfigurationCreateTest, ANewDefaultTakesOverOnlyOnTheConnectorsAgent) {
  // Both records are defaults of the same connector, one for each agent, so the checks below can
  // tell which of them a new default clears.
  const auto here = stored_default("here", "self-agent");
  const auto elsewhere = stored_default("elsewhere", "other-agent");
  data["default"] = true;
  data["agent"] = "other-agent";

  ASSERT_EQ(self().create_connector_config(data).status, 201);

  // The configuration belongs to the agent asked for; the default it replaces is the one on the
  // connector's own agent.
  EXPECT_EQ(stored(data["config_id"])->agent, "other-agent");
  EXPECT_TRUE(stored(data["config_id"])->is_default);
  EXPECT_FALSE(stored("here")->is_default);
  EXPECT_TRUE(stored("elsewhere")->is_default);
}

TEST_F(ConfigurationCreateTest, ARefusedDefaultLeavesTheCurrentDefaultInPlace) {
  stored_default("current", "self-agent");
  data["default"] = true;
  data["agent"] = "no-such-agent";  // refused by the serializer

  const host::Response answer = self().create_connector_config(data);

  EXPECT_EQ(answer.status, 400);
  // For a general error the answer carries only the summary; the error's own text goes to the log
  // after "ERROR:: ".
  EXPECT_EQ(answer.body,
            Value::object({{"message", "Failed to configure the connector imap version 2.1.0"}}));
  EXPECT_TRUE(stored("current")->is_default);
  EXPECT_FALSE(stored(data["config_id"]).has_value());
  EXPECT_EQ(count(), 4);
  const auto errors = logged("error");
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 matches only at the very start, so this checks the prefix and leaves the
  // serializer's wording after it open.
  EXPECT_EQ(errors[0].rfind("Failed to configure the connector imap version 2.1.0 ERROR:: ", 0), 0u)
      << errors[0];
}

TEST_F(ConfigurationCreateTest, AnUnknownConnectorIsRefusedAndAcknowledgedWithoutTarget) {
  struct Case {
    const char* name;
    Value connector;  // null: no entry
    std::string message;
  };
  for (const Case& c : {Case{"no connector", nullptr, "Connector with id None does not exist"},
                        Case{"an unknown id", 999, "Connector with id 999 does not exist"}}) {
    calls.clear();
    platform.bus().clear();
    Value request = data;
    if (c.connector.is_null()) {
      request.erase("connector");
    } else {
      request["connector"] = c.connector;
    }

    const host::Response answer = self().create_connector_config(request);

    EXPECT_EQ(answer.status, 400) << c.name;
    EXPECT_EQ(answer.body, Value::object({{"message", c.message}})) << c.name;
    EXPECT_EQ(logged("error"), std::vector<std::string>{c.message}) << c.name;
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_TRUE(sent[0].fields["target"].is_null()) << c.name;
    // The caller's own mapping keeps its configuration; only the failure is added.
    EXPECT_EQ(request["config"], data["config"]) << c.name;
    EXPECT_EQ(request["status"].dump(),
              Value::object({{"status", "failed"}, {"message", c.message}}).dump());
    // Without the connector's schema no value can be told from a password: all are masked in
    // the acknowledgement, a copy of the request.
    Value acknowledged = request;
    acknowledged["config"] = Value::object({{"host", "******"}, {"password", "******"}});
    EXPECT_EQ(sent[0].fields["payload"].dump(), acknowledged.dump()) << c.name;
    EXPECT_TRUE(platform.records().configurations_of_connector(connector.id).empty());
    EXPECT_TRUE(code->calls().empty());
    expect_secret_kept(answer);
  }
}

TEST_F(ConfigurationCreateTest, AFailedCreateMasksACopyAndLeavesTheCallersConfigurationAsItWas) {
  const Value nested = {{"password", kSecret}, {"folders", {{"inbox", Value::array({kSecret})}}}};
  struct Case {
    const char* name;
    bool known_connector;
    Value config;
    Value acknowledged;  // the acknowledgement's config; its password checked apart when known
  };
  const Case cases[] = {
      {"unknown connector, nested values",
       false,
       nested,
       {{"password", "******"}, {"folders", "******"}}},
      {"unknown connector, a list", false, Value::array({kSecret, nested}), "******"},
      {"unknown connector, a text", false, kSecret, "******"},
      // The schema's required "host" is missing: validation refuses the configuration.
      {"refused by validation, nested values", true, nested, {{"folders", "******"}}},
      {"refused by validation, a list", true, Value::array({nested}), "******"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.bus().clear();
    Value request = {{"connector", c.known_connector ? Value(connector.id) : Value(999)},
                     {"name", "night shift"},
                     {"config", c.config}};

    const host::Response answer = self().create_connector_config(request);

    EXPECT_EQ(answer.status, 400);
    // The caller's configuration keeps its values, its passwords encrypted where the connector
    // tells them; a config_id (past the connector's look-up) and the failure are all else the
    // create adds.
    Value left = request["config"];
    if (c.known_connector && left.is_object()) {
      EXPECT_NE(left["password"], kSecret);
      left["password"] = kSecret;
    }
    EXPECT_EQ(left, c.config);
    EXPECT_EQ(request.contains("config_id"), c.known_connector);
    EXPECT_EQ(request["status"]["status"], "failed");
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    Value acknowledged = sent[0].fields["payload"]["config"];
    if (c.known_connector && acknowledged.is_object()) {
      // Encrypted for the master, which holds the same key.
      ASSERT_TRUE(acknowledged["password"].is_string());
      EXPECT_NE(acknowledged["password"], kSecret);
      acknowledged.erase("password");
    }
    EXPECT_EQ(acknowledged, c.acknowledged);
    expect_secret_kept(answer);
  }
}

TEST_F(ConfigurationCreateTest, AConfigurationThatDoesNotFitTheSchemaChangesNothing) {
  stored_default("current", "self-agent");
  // Asking for the default as well shows that the schema check comes before the current default is
  // given up.
  data["default"] = true;
  data["config"].erase("host");

  const host::Response answer = self().create_connector_config(data);

  EXPECT_EQ(answer.status, 400);
  // A schema error reaches the caller in its own words, without the "Failed to configure" summary
  // used for general errors.
  EXPECT_EQ(answer.body, Value::object({{"message", "Field 'host' is required"}}));
  EXPECT_EQ(logged("error"), std::vector<std::string>{"Field 'host' is required"});
  // The one record left is "current", added above; nothing was stored beside it.
  EXPECT_EQ(platform.records().configurations_of_connector(connector.id).size(), 1u);
  EXPECT_TRUE(stored("current")->is_default);
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(ack_states(), std::vector<std::string>{"failed"});
  // The connector was found before its configuration was checked, so its agent is known and the
  // failure can be addressed.
  EXPECT_EQ(broadcasts()[0].fields["target"], "self-agent");
}

// A failure at each host call the create makes, and what it leaves behind.
enum class Handler { not_found, connector_error, other_before_connector, other };

struct CreateFailure {
  std::string call;
  std::string error_type;
  Handler handler;
  bool targeted;   // the connector's agent was known
  bool encrypted;  // the caller's request was left with its passwords encrypted (the connector
                   // known)
  bool stored;
  std::int64_t count;
  std::vector<std::string> acks;
};

// GoogleTest finds this overload by the parameter's type and uses it to describe a failing row;
// without it the struct would be printed as raw bytes.
void PrintTo(const CreateFailure& failure, std::ostream* out) {
  *out << failure.call << " raising " << failure.error_type;
}

// Joins the ordinary fixture with GoogleTest's parameter interface, so the table runs on the same
// request, connector and helpers as the plain tests.
class ConfigurationCreateFailureTest : public ConfigurationCreateTest,
                                       public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(ConfigurationCreateFailureTest, IsAcknowledgedAndAnsweredAsItsKind) {
  const CreateFailure& c = GetParam();
  stored_default("current", "self-agent");
  data["default"] = true;
  plan_fault(c.call, 1, c.error_type, "boom");

  const host::Response answer = self().create_connector_config(data);

  std::string message;
  std::string log;
  switch (c.handler) {
    case Handler::not_found:
      message = log = "Connector with id " + std::to_string(connector.id) + " does not exist";
      break;
    case Handler::connector_error:
      message = log = "boom";
      break;
    case Handler::other_before_connector:
      message = "Failed to configure the connector None version None";
      log = message + " ERROR:: boom";
      break;
    case Handler::other:
      message = "Failed to configure the connector imap version 2.1.0";
      log = message + " ERROR:: boom";
      break;
  }
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", message}}));
  EXPECT_EQ(logged("error"), std::vector<std::string>{log});
  EXPECT_EQ(stored(host::entry_or(data, "config_id")).has_value(), c.stored);
  // The default changes hands together with the save, or not at all.
  EXPECT_EQ(stored("current")->is_default, !c.stored);
  EXPECT_EQ(count(), c.count);
  EXPECT_EQ(ack_states(), c.acks);
  const Value failure = broadcasts().back().fields;
  // The acknowledgement is a copy of what the create left of the caller's request, with the
  // configuration concealed where the caller's still holds a clear password.
  Value sent = failure["payload"];
  Value left = data;
  sent.erase("config");
  left.erase("config");
  EXPECT_EQ(sent.dump(), left.dump());
  EXPECT_EQ(failure["payload"]["status"]["message"], message);
  EXPECT_EQ(failure["target"], c.targeted ? Value("self-agent") : Value(nullptr));
  EXPECT_EQ(data["config"]["password"] != kSecret, c.encrypted);
  if (c.encrypted) {
    EXPECT_EQ(failure["payload"]["config"], data["config"]);
  }
  expect_secret_kept(answer);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, ConfigurationCreateFailureTest,
    ::testing::Values(CreateFailure{.call = "records.connectors_with_id",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other_before_connector,
                                    .targeted = false,
                                    .encrypted = false,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "records.connectors_with_id",
                                    .error_type = "Connector.DoesNotExist",
                                    .handler = Handler::not_found,
                                    .targeted = false,
                                    .encrypted = false,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "records.resolve_agent",
                                    .error_type = "Agent.DoesNotExist",
                                    .handler = Handler::other,
                                    .targeted = false,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "utils.get_connector_instance",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "runtime.uuid4",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "utils.validate_config",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "utils.encrypt_password",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "configuration_serializer.is_valid",
                                    .error_type = "ValidationError",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "records.in_transaction",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "records.clear_default_configurations",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "configuration_serializer.save",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      // The count is raised with the save, so a failing count keeps nothing stored.
                      CreateFailure{.call = "records.add_to_config_count",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = false,
                                    .count = 4,
                                    .acks = {"failed"}},
                      // From here on the configuration stays stored, and counted, although the
                      // answer is a refusal.
                      CreateFailure{.call = "connector_code.on_add_config",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = true,
                                    .count = 5,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "utils.broadcast_message",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = true,
                                    .count = 5,
                                    .acks = {"failed"}},
                      CreateFailure{.call = "utils.omit_password",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .targeted = true,
                                    .encrypted = true,
                                    .stored = true,
                                    .count = 5,
                                    .acks = {"finished", "failed"}}),
    failing_call_name<CreateFailure>);

TEST_F(ConfigurationCreateTest, AConfigurationNestedTooDeepIsRefusedWithoutExhaustingTheStack) {
  // Straight on the platform: the recording host copies every argument it records.
  const integrations::connectors::ConnectorsModule bare(platform.host());
  // The value is built from the inside out, each round wrapping the previous one, up to 10,000
  // levels against the 32 allowed. Moving matters here: copying would duplicate the whole nest
  // again in each round.
  Value deep = "bottom";
  for (int level = 0; level < 10'000; ++level) {
    Value outer = Value::object();
    outer["inner"] = std::move(deep);
    deep = std::move(outer);
  }
  data["config"]["extra"] = std::move(deep);

  // Called on operations built over the plain host and not through self(), so no recorder has to
  // copy the deep value.
  const host::Response answer =
      integrations::connectors::SelfOperations(bare).create_connector_config(data);

  EXPECT_EQ(answer.status, 400);
  // The refusal names the limit, so a change to the limit has to be made here too.
  EXPECT_EQ(answer.body, Value::object({{"message",
                                         "The configuration is nested deeper than 32 "
                                         "levels"}}));
  EXPECT_TRUE(platform.records().configurations_of_connector(connector.id).empty());
  // The failure is still acknowledged, so the sending path also has to cope with a request that
  // held the deep value.
  EXPECT_EQ(ack_states(), std::vector<std::string>{"failed"});
}

TEST_F(ConfigurationCreateTest, ARequestForANotificationConnectorGoesToThePrimary) {
  belong_to_the_primary(Value::object({{"message", "created over there"}}));
  // Kept from before the call, because a create handled on this node writes an id, a status and an
  // encrypted password into the request. The comparison below shows that a forwarded one is left
  // alone.
  const Value received = data;
  const host::HttpRequest request = request_to("/api/integration/configuration/");

  // The incoming request is passed along because the forward takes its path from it.
  const host::Response answer = self().create_connector_config(data, &request);

  // The primary's answer is handed back, hence 200 and its body and not the 201 of a create on
  // this node.
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Value::object({{"message", "created over there"}}));
  const auto forwarded = calls.calls_named("utils.get_response_primary");
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].arguments[0], "primary-node");
  EXPECT_EQ(forwarded[0].arguments[1], "/api/integration/configuration/");
  EXPECT_EQ(forwarded[0].arguments[2], "POST");
  // The body is forwarded as JSON text. Parsing and dumping it again compares entries and their
  // order without depending on the spacing of that text.
  EXPECT_EQ(Value::parse(forwarded[0].arguments[3].get<std::string>()).dump(), received.dump());
  EXPECT_EQ(data, received);
  // Nothing may happen on this node as well: a record, acknowledgement, hook call or raised count
  // here would double the work of the primary.
  EXPECT_TRUE(platform.records().configurations_of_connector(connector.id).empty());
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(code->calls().empty());
  EXPECT_EQ(count(), 4);
}

TEST_F(ConfigurationCreateTest, AForwardWithoutAnIncomingRequestFails) {
  belong_to_the_primary(Value::object({{"message", "created over there"}}));

  // Without an incoming request there is no path to forward to. The call must neither crash on the
  // absent pointer nor fall back to creating the configuration here; it answers 400 and
  // acknowledges the failure.
  const host::Response answer = self().create_connector_config(data);

  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(ack_states(), std::vector<std::string>{"failed"});
  EXPECT_TRUE(platform.records().configurations_of_connector(connector.id).empty());
}

TEST_F(ConfigurationCreateTest, OverlappingCreatesForOneConnectorBothCount) {
  constexpr int kPerThread = 10;
  auto create_many = [this](const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      // Each create gets its own copy, since the call writes into its argument. The two threads
      // only read the shared request, so it needs no lock.
      Value request = data;
      // The prefixes keep the ids apart, "first-0" to "first-9" and "second-0" to "second-9", so
      // no create can clash with another over its id.
      request["config_id"] = prefix + std::to_string(i);
      EXPECT_EQ(self().create_connector_config(request).status, 201);
    }
  };
  std::thread first(create_many, "first-");
  std::thread second(create_many, "second-");
  // Both threads must be done before the count is read; destroying a thread that was not joined
  // would also end the program.
  first.join();
  second.join();

  // 4 at the start plus 2 times 10 gives 24. If the count were read, raised and written back in
  // separate steps, two overlapping creates could write the same number and the total would fall
  // short.
  EXPECT_EQ(count(), 4 + 2 * kPerThread);
}

}  // namespace
