// Updating a configuration on this node: the password carry-over, what is saved, acknowledged,
// answered and handed to the connector's code, on the main paths, at each failing host call and
// when the request belongs to the active primary.
#include "tests/support/configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The two passwords in plain text. They differ, so a decrypted value tells whether the stored
// password was carried over or replaced by the one in the request.
constexpr const char* kStoredSecret = "stored-secret";
constexpr const char* kNewSecret = "new-secret";

// Every test starts from two configurations of one connector on one agent: "cfg-0", the default,
// and "cfg-1", the one being updated. A test adjusts data, passes it with instance to the update,
// and then compares the answer, the store, the broadcasts and the calls to the connector's code.
class ConfigurationUpdateTest : public ConfigurationTest {
 protected:
  // The base is built first, so connector and schema are ready for the records stored here. The 2
  // passed to it agrees with these two records and with the count() that is expected after an
  // update.
  ConfigurationUpdateTest() : ConfigurationTest(2) {
    current_default = add_stored("cfg-0", "morning", true, "self-agent");
    instance = add_stored("cfg-1", "day shift", false, "self-agent");
    stored_password = instance.config["password"];
    // The row of asterisks is the mask that stands for the stored password. The request leaves
    // "default" out, so a test that wants "cfg-1" to become the default sets it itself.
    data = Value::object({{"connector", connector.id},
                          {"config_id", "cfg-1"},
                          {"name", "late shift"},
                          {"config", {{"host", "new.example"}, {"password", "******"}}}});
  }

  // The agent is a parameter of its own, so that a test can put a configuration of the same
  // connector on a different agent. The password is encrypted before saving, as the update expects
  // to find it.
  host::Configuration add_stored(const std::string& config_id, const std::string& name,
                                 bool is_default, const std::string& agent) {
    host::Configuration configuration;
    configuration.config_id = config_id;
    configuration.name = name;
    configuration.is_default = is_default;
    configuration.config =
        encrypt(schema, Value::object({{"host", "old.example"}, {"password", kStoredSecret}}));
    configuration.connector = connector.id;
    configuration.agent = agent;
    return add_configuration(configuration);
  }
  // Reads the record from the store on each call, so a check sees what was saved and not what the
  // caller's instance holds. The configuration must exist, since the result is dereferenced
  // without a test.
  host::Configuration stored(const std::string& config_id) {
    return *platform.records().first_configuration_with_config_id(config_id);
  }
  // Hides the base's two-argument function of the same name, which is why the call has to be
  // qualified. It passes both passwords, so a test need not say which one it used.
  void expect_secrets_kept(const host::Response& answer) {
    ConfigurationTest::expect_secrets_kept(answer, {kStoredSecret, kNewSecret});
  }

  host::Configuration current_default;
  // The record handed to the update, which works on this object itself; a test that runs several
  // updates from the same start takes a copy.
  host::Configuration instance;
  Value stored_password;
  Value data;
};

// The main path from end to end: one update is followed through the stored record, the answer, the
// broadcast, the call to the connector's code and the request mapping it leaves behind.
TEST_F(ConfigurationUpdateTest, SavesKeepsTheStoredPasswordAndAnswersWhatItAcknowledges) {
  // What the request says about these is not the configuration's to choose.
  data["status"] = 0;
  // The configuration belongs to "self-agent". If the request's value were taken, the update would
  // move the record to another agent, so the stored one has to win.
  data["agent"] = "other-agent";
  data["remote_status"] = Value::object({{"status", "failed"}});

  const host::Response answer = self().update_connector_config(instance, data);

  ASSERT_EQ(answer.status, 200);
  const host::Configuration saved = stored("cfg-1");
  EXPECT_EQ(saved.name, "late shift");
  // The record holds the number 1 as its status, while the answer below carries an object with a
  // state and a message under the same key.
  EXPECT_EQ(saved.status, 1);
  EXPECT_EQ(saved.agent, "self-agent");
  EXPECT_EQ(saved.remote_status, Value::object());
  EXPECT_EQ(saved.config["host"], "new.example");
  // The masked password stood for the stored one, which is stored encrypted again.
  Value decrypted = saved.config;
  // Works on a copy, because decryption changes the value in place and saved.config is still
  // needed in its encrypted form for the check after it.
  platform.utils().decrypt_password(decrypted, schema);
  EXPECT_EQ(decrypted["password"], kStoredSecret);
  EXPECT_NE(saved.config["password"], kStoredSecret);
  // An update replaces a configuration and adds none, so the connector's count stays as it was.
  EXPECT_EQ(count(), 2);

  // Used for both the answer and the broadcast payload, which must be the same. The password
  // appears here only as the mask, although the record holds the encrypted one and the connector's
  // code gets the plain one.
  const Value expected =
      Value::object({{"id", saved.pk},
                     {"config_id", "cfg-1"},
                     {"name", "late shift"},
                     {"default", false},
                     {"config", {{"host", "new.example"}, {"password", "******"}}},
                     {"connector", connector.id},
                     {"agent", "self-agent"},
                     {"status",
                      {{"status", "finished"},
                       {"message", "Configuration late shift has been updated successfully"}}},
                     {"remote_status", Value::object()}});
  EXPECT_EQ(answer.body, expected);
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields, Value::object({{"payload", expected},
                                           {"name", "configuration_update_ack"},
                                           {"method", "receiveRemoteConnectorInstructionRequest"},
                                           {"verb", "PUT"},
                                           {"target", "self-agent"}}));

  // The old configuration under its old name, the new one under the name asked for.
  const auto hooks = code->calls();
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].hook, "on_update_config");
  // The connector's code gets both configurations with the password decrypted, and with config_id
  // and name added beside the fields. The request held only the mask, so the plain password in the
  // second one shows that the stored one was put in before the call.
  EXPECT_EQ(hooks[0].arguments, Value::array({{{"host", "old.example"},
                                               {"password", kStoredSecret},
                                               {"config_id", "cfg-1"},
                                               {"name", "day shift"}},
                                              {{"host", "new.example"},
                                               {"password", kStoredSecret},
                                               {"config_id", "cfg-1"},
                                               {"name", "late shift"}},
                                              true}));
  // The caller's own mapping, as the serializer received it.
  EXPECT_EQ(data["status"], 1);
  // The update writes into the mapping it was given, so the value the request asked for is gone
  // from it afterwards.
  EXPECT_EQ(data["agent"], "self-agent");
  EXPECT_EQ(data["remote_status"], Value::object());
  // The mapping ends up with the same encrypted text as the record, so neither the mask nor a
  // plain password stays behind in it.
  EXPECT_EQ(data["config"]["password"], saved.config["password"]);
  expect_secrets_kept(answer);
}

// A password other than the mask replaces the stored one. It may be seen in plain text by the
// connector's code, while the store holds it encrypted and the answer must not show it.
TEST_F(ConfigurationUpdateTest, ANewPasswordIsEncryptedAndReachesOnlyTheHook) {
  data["config"]["password"] = kNewSecret;

  const host::Response answer = self().update_connector_config(instance, data);

  ASSERT_EQ(answer.status, 200);
  Value decrypted = stored("cfg-1").config;
  platform.utils().decrypt_password(decrypted, schema);
  EXPECT_EQ(decrypted["password"], kNewSecret);
  EXPECT_EQ(code->calls().at(0).arguments[1]["password"], kNewSecret);
  expect_secrets_kept(answer);
}

// The last argument of the update marks it as partial. The request gives neither config nor
// config_id nor name, and leaving them out must not blank what is stored.
TEST_F(ConfigurationUpdateTest, APartialUpdateWithoutConfigOrIdentityKeepsTheStoredValues) {
  // The missing configuration is validated as an empty one, so no field may be required here.
  host::Connector lenient = connector;
  // The copy keeps the connector's id, so saving it replaces the fixture's connector and the
  // update validates against the relaxed schema.
  lenient.config_schema["fields"][0]["required"] = false;
  platform.records().save_connector(lenient);
  Value request = Value::object({{"connector", connector.id}, {"default", false}});

  const host::Response answer = self().update_connector_config(instance, request, true);

  ASSERT_EQ(answer.status, 200);
  // The empty configuration used for validation must not be written back into the caller's
  // request.
  EXPECT_FALSE(request.contains("config"));
  const host::Configuration saved = stored("cfg-1");
  EXPECT_EQ(saved.name, "day shift");
  // Compared in encrypted form: the stored configuration has to stay exactly as it is, although
  // the connector's code is given a nearly empty new one.
  EXPECT_EQ(saved.config, instance.config);
  const auto hooks = code->calls();
  ASSERT_EQ(hooks.size(), 1u);
  // The old configuration takes its identity from the record. The new one takes it from the
  // request, which has none, hence the two nulls expected below.
  EXPECT_EQ(hooks[0].arguments[0]["config_id"], "cfg-1");
  EXPECT_EQ(hooks[0].arguments[0]["name"], "day shift");
  // The new configuration is the empty one with the stored password carried over.
  EXPECT_EQ(
      hooks[0].arguments[1],
      Value::object({{"password", kStoredSecret}, {"config_id", nullptr}, {"name", nullptr}}));
  EXPECT_TRUE(stored("cfg-0").is_default);
}

// Checks the caller's own record after the update, not the stored one. A filled cache is emptied
// but stays present, while the other three states are left as they are.
TEST_F(ConfigurationUpdateTest, ASavedRecordDropsOnlyARelatedRecordsCacheThatHoldsSomething) {
  struct Case {
    const char* name;
    std::optional<Value> cache;  // nullopt: the record has none
    std::optional<Value> after;
  };
  // std::nullopt and Value(nullptr) are different starting states, and the comparison keeps them
  // apart: turning one into the other would fail the case.
  const std::vector<Case> cases{
      {.name = "no cache", .cache = std::nullopt, .after = std::nullopt},
      {.name = "a cache of none", .cache = Value(nullptr), .after = Value(nullptr)},
      {.name = "an empty cache", .cache = Value::object(), .after = Value::object()},
      {.name = "a filled cache",
       .cache = Value::object({{"connector", "cached"}}),
       .after = Value::object()},
  };
  for (const Case& c : cases) {
    // Record and request are copied for each case, because the update changes both and the next
    // case would otherwise start from the results of the last one.
    host::Configuration record = instance;
    record.prefetched_objects_cache = c.cache;
    Value request = data;

    ASSERT_EQ(self().update_connector_config(record, request).status, 200) << c.name;

    EXPECT_EQ(record.prefetched_objects_cache, c.after) << c.name;
  }
}

// There is one default per connector and agent, not per connector. "cfg-0" shares the agent and
// gives the default up, whereas "elsewhere", on another agent, keeps it.
TEST_F(ConfigurationUpdateTest, BecomingTheDefaultTakesItOverOnTheConfigurationsAgent) {
  add_agent("other-agent");
  add_stored("elsewhere", "elsewhere", true, "other-agent");
  data["default"] = true;

  ASSERT_EQ(self().update_connector_config(instance, data).status, 200);

  EXPECT_TRUE(stored("cfg-1").is_default);
  EXPECT_FALSE(stored("cfg-0").is_default);
  EXPECT_TRUE(stored("elsewhere").is_default);
}

// The request asks for the default and is then refused. Were the old default cleared before the
// refusal and not restored, the connector would be left with none.
TEST_F(ConfigurationUpdateTest, ARefusedUpdateLeavesTheCurrentDefaultAndTheRecordAsTheyWere) {
  data["default"] = true;
  data["config_id"] = "";  // refused by the serializer

  const host::Response answer = self().update_connector_config(instance, data);

  EXPECT_EQ(answer.status, 400);
  // The connector had already been found when the serializer refused, so the message can name it
  // and its version.
  EXPECT_EQ(answer.body,
            Value::object({{"message", "Failed to configure the connector imap version 2.1.0"}}));
  EXPECT_TRUE(stored("cfg-0").is_default);
  EXPECT_FALSE(stored("cfg-1").is_default);
  EXPECT_EQ(stored("cfg-1").name, "day shift");
  EXPECT_TRUE(code->calls().empty());
}

// Taking over the default and saving the record have to succeed or fail together. With the save
// failing, "cfg-0" must still be the default, whether or not it had already been cleared.
TEST_F(ConfigurationUpdateTest, AnUpdateWhoseSaveFailsKeepsTheCurrentDefault) {
  data["default"] = true;
  // The 1 selects the first such call; the error type and text given here are what that call
  // raises.
  plan_fault("configuration_serializer.save", 1, "DataLayerError", "boom");

  EXPECT_EQ(self().update_connector_config(instance, data).status, 400);

  EXPECT_TRUE(stored("cfg-0").is_default);
  EXPECT_FALSE(stored("cfg-1").is_default);
}

// Covers failures before the connector is known. The acknowledgement then describes the
// configuration as stored: the request asked for "late shift", but the payload says "day shift".
TEST_F(ConfigurationUpdateTest, AFailureIsAcknowledgedWithTheRecordsIdentityAndStoredValues) {
  struct Case {
    const char* name;
    Value connector;  // null: no entry
    std::string message;
    std::string log;
  };
  // No connector was loaded in this case, so its name and version both appear as None in the
  // message.
  const std::string rejected = "Failed to configure the connector None version None";
  for (const Case& c : {Case{"no connector", nullptr, "Connector with id None does not exist",
                             "Connector with id None does not exist"},
                        Case{"an unknown id", 999, "Connector with id 999 does not exist",
                             "Connector with id 999 does not exist"},
                        Case{"an id the store rejects", "abc", rejected, rejected + " ERROR:: "}}) {
    // The three cases share one node. Without clearing, the second case would find two errors and
    // two broadcasts where one of each is expected.
    calls.clear();
    platform.bus().clear();
    Value request = data;
    request["extra"] = "kept";
    if (c.connector.is_null()) {
      // Removes the key altogether, so the case is a request without a connector entry and not one
      // whose entry is null.
      request.erase("connector");
    } else {
      request["connector"] = c.connector;
    }

    const host::Response answer = self().update_connector_config(instance, request);

    EXPECT_EQ(answer.status, 400) << c.name;
    EXPECT_EQ(answer.body, Value::object({{"message", c.message}})) << c.name;
    const auto errors = logged("error");
    ASSERT_EQ(errors.size(), 1u) << c.name;
    // Only the start is compared, because in the last case the log goes on with the store's own
    // error text after " ERROR:: ".
    EXPECT_EQ(errors[0].rfind(c.log, 0), 0u) << errors[0];
    // The request's keys keep their places; the record's values replace the request's, and the
    // keys the request lacked follow in order.
    Value expected = Value::object();
    if (!c.connector.is_null()) expected["connector"] = c.connector;
    expected["config_id"] = "cfg-1";
    expected["name"] = "day shift";
    // The stored, still encrypted configuration, not the new host and the mask that the request
    // carried.
    expected["config"] = instance.config;
    expected["extra"] = "kept";
    expected["agent"] = "self-agent";
    expected["status"] = {{"status", "failed"}, {"message", c.message}};
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].fields["payload"], expected) << c.name;
    EXPECT_EQ(sent[0].fields["verb"], "PUT");
    EXPECT_EQ(sent[0].fields["target"], "self-agent");
    EXPECT_EQ(stored("cfg-1").name, "day shift") << c.name;
    EXPECT_TRUE(code->calls().empty()) << c.name;
  }
}

// A failure at each host call the update makes, and what it leaves behind.
enum class Handler { connector_error, other_before_connector, other };

// One row of the table: the host call that fails and the type of error it raises, followed by what
// the test expects to find afterwards.
struct UpdateFailure {
  std::string call;
  std::string error_type;
  // Selects the expected message. A connector_error is answered with its own text. The other two
  // get a general message, which can name the connector only if it was loaded before the failure.
  Handler handler;
  // Whether the new values are in the store after the failure: they stay there once the save has
  // succeeded, even though the request is answered with 400.
  bool saved;
  // The states acknowledged, in order. Each row expects a single "failed", so no "finished" may be
  // sent ahead of it.
  std::vector<std::string> acks;
};

// gtest finds this function through the namespace of its argument and uses it to describe a
// failing row, instead of printing the bytes of the struct.
void PrintTo(const UpdateFailure& failure, std::ostream* out) {
  *out << failure.call << " raising " << failure.error_type;
}

// Adds only the parameter interface, because the fixture already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base.
class ConfigurationUpdateFailureTest : public ConfigurationUpdateTest,
                                       public ::testing::WithParamInterface<UpdateFailure> {};

// Runs the same full update for each row, with one call failing, and checks the answer, the log,
// the acknowledgement and the record against that row.
TEST_P(ConfigurationUpdateFailureTest, IsAcknowledgedAndAnsweredAsItsKind) {
  const UpdateFailure& c = GetParam();
  // Asking for the default makes the update reach records.clear_default_configurations; otherwise
  // the fault planned there would not be met.
  data["default"] = true;
  data["config"]["password"] = kNewSecret;
  plan_fault(c.call, 1, c.error_type, "boom");

  const host::Response answer = self().update_connector_config(instance, data);

  std::string message = "boom";
  std::string log = "boom";
  // For example, a ConnectorError from utils.validate_config gives "boom" as both answer and log.
  // An Error from utils.encrypt_password gives the general message naming imap 2.1.0, and the log
  // adds " ERROR:: boom". The failed look-up gives the same form with None for name and version.
  if (c.handler != Handler::connector_error) {
    message = c.handler == Handler::other ? "Failed to configure the connector imap version 2.1.0"
                                          : "Failed to configure the connector None version None";
    log = message + " ERROR:: boom";
  }
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", message}}));
  EXPECT_EQ(logged("error"), std::vector<std::string>{log});
  // When utils.broadcast_message itself fails, the fault hits its first call, the one reporting
  // success. The failure is then acknowledged by a second call, which goes through, so "failed" is
  // the only state here too.
  EXPECT_EQ(ack_states(), c.acks);
  const host::Configuration record = stored("cfg-1");
  EXPECT_EQ(record.name, c.saved ? "late shift" : "day shift");
  // The failure names the configuration as it is stored at that moment, encrypted.
  const Value failure = broadcasts().back().fields["payload"];
  // With c.saved the stored name is already "late shift", and the failure has to report that name
  // and not the one from before the update.
  EXPECT_EQ(failure["name"], record.name);
  EXPECT_EQ(failure["config"], record.config);
  EXPECT_EQ(failure["status"]["message"], message);
  expect_secrets_kept(answer);
}

// The last four rows fail after the save and expect the new values to remain; the nine before them
// expect the old ones. connector_code.on_update_config is listed twice because the type of its
// error, not the place, decides which message is answered.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, ConfigurationUpdateFailureTest,
    ::testing::Values(UpdateFailure{.call = "records.get_connector_by_id",
                                    .error_type = "Connector.MultipleObjectsReturned",
                                    .handler = Handler::other_before_connector,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.get_connector_instance",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.update_pwd_field",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.validate_config",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.decrypt_password",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.encrypt_password",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "configuration_serializer.is_valid",
                                    .error_type = "ValidationError",
                                    .handler = Handler::other,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "records.clear_default_configurations",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .saved = false,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "configuration_serializer.save",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .saved = false,
                                    .acks = {"failed"}},
                      // From here on the record stays saved with the new values.
                      UpdateFailure{.call = "connector_code.on_update_config",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .saved = true,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "connector_code.on_update_config",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .saved = true,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.omit_password",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .saved = true,
                                    .acks = {"failed"}},
                      UpdateFailure{.call = "utils.broadcast_message",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .saved = true,
                                    .acks = {"failed"}}),
    failing_call_name<UpdateFailure>);

// The request is passed on whole and the primary's answer is returned as it is. This node saves
// nothing, broadcasts nothing and does not call the connector's code.
TEST_F(ConfigurationUpdateTest, ARequestForANotificationConnectorGoesToThePrimary) {
  belong_to_the_primary(Value::object({{"message", "updated over there"}}));
  // Copied before the call, so that the checks below can show both that the body sent is the
  // original request and that data was not changed on the way.
  const Value received = data;
  const host::HttpRequest request = request_to("/api/integration/configuration/cfg-1/");

  const host::Response answer = self().update_connector_config(instance, data, false, &request);

  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Value::object({{"message", "updated over there"}}));
  const auto forwarded = calls.calls_named("utils.get_response_primary");
  ASSERT_EQ(forwarded.size(), 1u);
  // The path comes from the incoming request and the verb is that of an update; the body is sent
  // as the request's serialized text.
  EXPECT_EQ(forwarded[0].arguments,
            Value::array(
                {"primary-node", "/api/integration/configuration/cfg-1/", "PUT", received.dump()}));
  EXPECT_EQ(data, received);
  EXPECT_EQ(stored("cfg-1").name, "day shift");
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(code->calls().empty());
}

// Without an HTTP request there is no path to forward to. The update then fails on this node like
// any other error: it answers 400, acknowledges "failed" and never contacts the primary.
TEST_F(ConfigurationUpdateTest, AForwardWithoutAnIncomingRequestFailsAsAnyOtherError) {
  belong_to_the_primary(Value::object({{"message", "updated over there"}}));

  const host::Response answer = self().update_connector_config(instance, data);

  const std::string message = "Failed to configure the connector imap version 2.1.0";
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", message}}));
  const auto errors = logged("error");
  ASSERT_EQ(errors.size(), 1u);
  // The text after " ERROR:: " is left open, so the test does not depend on how the inner error is
  // worded.
  EXPECT_EQ(errors[0].rfind(message + " ERROR:: ", 0), 0u) << errors[0];
  EXPECT_EQ(ack_states(), std::vector<std::string>{"failed"});
  EXPECT_TRUE(calls.calls_named("utils.get_response_primary").empty());
  EXPECT_EQ(stored("cfg-1").name, "day shift");
  EXPECT_TRUE(code->calls().empty());
}

}  // namespace
