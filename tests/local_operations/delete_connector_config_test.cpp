// Deleting a configuration on this node: what is removed, counted, acknowledged, answered and
// handed to the connector's code, on the main path, at each failing host call and when the
// request belongs to the active primary.
#include "tests/support/configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The password in the clear. It is stored encrypted, reaches the connector's code decrypted, and
// must not show up in an answer.
constexpr const char* kSecret = "stored-secret";

// The connector starts with a count of 3 although one configuration is stored here, so a single
// removal shows as 2, a second one by mistake as 1, and an untouched count as 3.
class ConfigurationDeleteTest : public ConfigurationTest {
 protected:
  ConfigurationDeleteTest() : ConfigurationTest(3) {
    host::Configuration configuration;
    configuration.config_id = "cfg-1";
    configuration.name = "day shift";
    // Keys of the configuration's own that the connector's code sees replaced by its identity.
    configuration.config = encrypt(schema, Value::object({{"host", "mail.example"},
                                                          {"password", kSecret},
                                                          {"name", "inner name"},
                                                          {"config_id", "inner id"}}));
    configuration.connector = connector.id;
    configuration.agent = "self-agent";
    // Keeps the returned configuration, because its pk is what still_stored looks up and because
    // the tests hand this copy to the handler.
    instance = add_configuration(configuration);
  }

  // Asks the records by pk. The instance member is the caller's copy and remains filled in after
  // the row is deleted, so it says nothing about the store.
  bool still_stored() { return platform.records().configuration_with_pk(instance.pk).has_value(); }
  // The acknowledgement expected after a failure. Unlike the finished one it also carries the
  // agent and the config, the latter as stored, with its password still encrypted.
  Value failure_payload(const std::string& message) const {
    return Value::object({{"config_id", "cfg-1"},
                          {"name", "day shift"},
                          {"agent", "self-agent"},
                          {"config", instance.config},
                          {"status", {{"status", "failed"}, {"message", message}}}});
  }
  void expect_secret_kept(const host::Response& answer) { expect_secrets_kept(answer, {kSecret}); }

  host::Configuration instance;
};

// The main path in order: the row and the count change together, the finished acknowledgement is
// broadcast, then the connector's code is told, and the answer is an empty 204.
TEST_F(ConfigurationDeleteTest, DeletesCountsDownAcknowledgesAndAnswersWithoutBody) {
  const host::Response answer = self().delete_connector_config(instance);

  EXPECT_EQ(answer.status, 204);
  EXPECT_FALSE(answer.body.has_value());
  EXPECT_FALSE(still_stored());
  EXPECT_EQ(count(), 2);
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  // A finished acknowledgement names the configuration and its status only. The verb stays DELETE
  // and the target is the agent the configuration belongs to.
  EXPECT_EQ(sent[0].fields.dump(),
            Value::object({{"payload",
                            {{"config_id", "cfg-1"},
                             {"name", "day shift"},
                             {"status",
                              {{"status", "finished"},
                               {"message", "Configuration day shift Successfully Deleted"}}}}},
                           {"name", "configuration_removed_ack"},
                           {"method", "receiveRemoteConnectorInstructionRequest"},
                           {"verb", "DELETE"},
                           {"target", "self-agent"}})
                .dump());
  const auto hooks = code->calls();
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].hook, "on_delete_config");
  // The hook receives the decrypted config with the identity written over it: "inner name" becomes
  // "day shift" and "inner id" becomes "cfg-1", while host and password come through as they were
  // set.
  EXPECT_EQ(hooks[0].arguments.dump(), Value::array({{{"host", "mail.example"},
                                                      {"password", kSecret},
                                                      {"name", "day shift"},
                                                      {"config_id", "cfg-1"}}})
                                           .dump());
  EXPECT_TRUE(logged("error").empty());
  expect_secret_kept(answer);
}

TEST_F(ConfigurationDeleteTest, AConfigurationWhoseConnectorIsGoneStaysAndIsReported) {
  // The store keeps no configuration without its connector; a copy the caller read before the
  // connector went still names it.
  host::Configuration orphan = instance;
  // No stored connector has this id, so the look-up fails before the delete. Only the caller's
  // copy is changed; the row still names the real connector.
  orphan.connector = 999;

  const host::Response answer = self().delete_connector_config(orphan);

  // One text serves the answer, the error log and the acknowledgement, so a change to its wording
  // has to reach all three.
  const std::string message = "Cannot find the connector with connector id 999";
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", message}}));
  EXPECT_EQ(logged("error"), std::vector<std::string>{message});
  EXPECT_TRUE(still_stored());
  EXPECT_TRUE(code->calls().empty());
  EXPECT_EQ(count(), 3);
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["payload"].dump(), failure_payload(message).dump());
  EXPECT_EQ(sent[0].fields["verb"], "DELETE");
  EXPECT_EQ(sent[0].fields["target"], "self-agent");
}

// What the removal asked for has happened: a retried removal finishes, and nothing is counted
// or told to the connector's code twice.
TEST_F(ConfigurationDeleteTest, AConfigurationAlreadyGoneIsFinishedAndNotCountedAgain) {
  // The first removal has to succeed, or the second would not meet a row that is already gone.
  ASSERT_EQ(self().delete_connector_config(instance).status, 204);
  // Clears what the first removal broadcast and called, so that the checks below see the second
  // one alone.
  platform.bus().clear();
  calls.clear();

  const host::Response answer = self().delete_connector_config(instance);

  EXPECT_EQ(answer.status, 204);
  // Still 2 from the first removal, where 3 became 2. Counting the repeated removal as well would
  // give 1.
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(calls.calls_named("connector_code.on_delete_config").empty());
  // The acknowledgement is sent again even though nothing was deleted this time, so a receiver
  // that did not get the first one still learns of the removal.
  EXPECT_EQ(ack_states(), std::vector<std::string>{"finished"});
}

// A failure at each host call the delete makes, and what it leaves behind.
enum class Handler { not_found, connector_error, other };

// One failing call and the state it leaves. The rows below use designated initializers, which must
// follow the order of these fields, so a new field has to be placed in the same position in both.
struct DeleteFailure {
  std::string call;
  std::string error_type;
  Handler handler;
  // True when the row is gone in spite of the 400 answer; the expected count follows from it, 2
  // when deleted and 3 when not.
  bool deleted;
  // True when the connector's code was called, even if that call is the one that raised.
  bool hooked;
  // The acknowledgement states in the order they were broadcast. A broadcast that itself failed
  // does not appear.
  std::vector<std::string> acks;
};

// GoogleTest finds this overload by its name and uses it to describe the parameter when a test
// fails; without it the struct would be shown as raw bytes.
void PrintTo(const DeleteFailure& failure, std::ostream* out) {
  *out << failure.call << " raising " << failure.error_type;
}

class ConfigurationDeleteFailureTest : public ConfigurationDeleteTest,
                                       public ::testing::WithParamInterface<DeleteFailure> {};

// Every kind of failure is turned into a 400 answer and a failed acknowledgement, so the handler
// returns here instead of throwing.
TEST_P(ConfigurationDeleteFailureTest, IsAcknowledgedAndAnsweredAsItsKind) {
  const DeleteFailure& c = GetParam();
  plan_fault(c.call, 1, c.error_type, "boom");

  const host::Response answer = self().delete_connector_config(instance);

  // A connector_error leaves both starting values as they are: the message is the bare "boom" and
  // no error is logged.
  std::string message = "boom";
  std::vector<std::string> errors;  // a connector failure speaks for itself and is not logged
  if (c.handler == Handler::not_found) {
    // The same text as for an unknown connector id, built here from the id of the fixture's own
    // connector, since only the look-up is made to fail.
    message = "Cannot find the connector with connector id " + std::to_string(connector.id);
    errors = {message};
  } else if (c.handler == Handler::other) {
    message = "Error occurred while deleting the config ERROR :: boom";
    errors = {message};
  }
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", message}}));
  EXPECT_EQ(logged("error"), errors);
  EXPECT_EQ(still_stored(), !c.deleted);
  EXPECT_EQ(calls.calls_named("connector_code.on_delete_config").size(), c.hooked ? 1u : 0u);
  // The count goes with the row: lowered exactly when the row went.
  EXPECT_EQ(count(), c.deleted ? 2 : 3);
  EXPECT_EQ(ack_states(), c.acks);
  // The failure is checked on the last broadcast because a finished one may precede it. Its
  // payload still has the full config after the row is gone, so it cannot depend on reading the
  // row again.
  EXPECT_EQ(broadcasts().back().fields["payload"].dump(), failure_payload(message).dump());
  expect_secret_kept(answer);
}

// The rows follow the delete from start to end. The same call appears twice where the error type,
// not the place, picks the handling: get_connector_instance raising Connector.DoesNotExist is
// not_found, raising ConnectorError it is connector_error.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, ConfigurationDeleteFailureTest,
    ::testing::Values(DeleteFailure{.call = "records.resolve_agent",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "records.connectors_with_id",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "utils.get_connector_instance",
                                    .error_type = "Connector.DoesNotExist",
                                    .handler = Handler::not_found,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "utils.get_connector_instance",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "utils.decrypt_password",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "records.in_transaction",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "records.delete_configuration",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      // The count is changed with the deletion, so a failing count keeps the row.
                      DeleteFailure{.call = "records.add_to_config_count",
                                    .error_type = "DataLayerError",
                                    .handler = Handler::other,
                                    .deleted = false,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      // From here on the configuration is gone although the answer is a refusal.
                      DeleteFailure{.call = "utils.broadcast_message",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .deleted = true,
                                    .hooked = false,
                                    .acks = {"failed"}},
                      DeleteFailure{.call = "connector_code.on_delete_config",
                                    .error_type = "ConnectorError",
                                    .handler = Handler::connector_error,
                                    .deleted = true,
                                    .hooked = true,
                                    .acks = {"finished", "failed"}},
                      DeleteFailure{.call = "connector_code.on_delete_config",
                                    .error_type = "Error",
                                    .handler = Handler::other,
                                    .deleted = true,
                                    .hooked = true,
                                    .acks = {"finished", "failed"}}),
    failing_call_name<DeleteFailure>);

TEST_F(ConfigurationDeleteTest, ARequestForANotificationConnectorGoesToThePrimary) {
  // Sets up the connector so that its requests go to the primary, with this value as the body that
  // the primary answers.
  belong_to_the_primary(Value::object({{"message", "deleted over there"}}));
  const host::HttpRequest request = request_to("/api/integration/configuration/cfg-1/");

  const host::Response answer = self().delete_connector_config(instance, &request);

  // The primary's own answer is passed back, so the status is 200 with a body here and not the 204
  // of a local removal.
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Value::object({{"message", "deleted over there"}}));
  const auto forwarded = calls.calls_named("utils.get_response_primary");
  ASSERT_EQ(forwarded.size(), 1u);
  // The forward reuses the path of the incoming request, together with the primary's name and the
  // verb.
  EXPECT_EQ(
      forwarded[0].arguments.dump(),
      Value::array({"primary-node", "/api/integration/configuration/cfg-1/", "DELETE", nullptr})
          .dump());
  // This node leaves the row, the count, the acknowledgement and the hook alone when it forwards;
  // doing them here too would carry out the removal twice.
  EXPECT_TRUE(still_stored());
  EXPECT_EQ(count(), 3);
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(code->calls().empty());
}

// A notification connector alone does not cause a forward. Nothing here calls
// belong_to_the_primary, so this node acts as the active primary and deletes the row itself, and
// no request is needed.
TEST_F(ConfigurationDeleteTest, OnTheActivePrimaryTheDeleteIsCarriedOutHere) {
  host::Connector notifying = connector;
  notifying.metadata = Value::object({{"ingestion_modes", Value::array({"notification"})}});
  platform.records().save_connector(notifying);

  EXPECT_EQ(self().delete_connector_config(instance).status, 204);
  EXPECT_FALSE(still_stored());
  EXPECT_TRUE(calls.calls_named("utils.get_response_primary").empty());
}

// The path to forward is taken from the incoming request, so without one there is nothing to send.
// The error is handled like any other: 400, one log entry and a failed acknowledgement, with the
// row and the count of 3 kept.
TEST_F(ConfigurationDeleteTest, AForwardWithoutAnIncomingRequestFailsAsAnyOtherError) {
  belong_to_the_primary(Value::object({{"message", "deleted over there"}}));

  const host::Response answer = self().delete_connector_config(instance);

  EXPECT_EQ(answer.status, 400);
  const std::string message = answer.body.value_or(nullptr).value("message", "");
  // A result of 0 from rfind with start position 0 means the message begins with this prefix. The
  // text after it belongs to the underlying error and is left open.
  EXPECT_EQ(message.rfind("Error occurred while deleting the config ERROR :: ", 0), 0u) << message;
  EXPECT_EQ(logged("error"), std::vector<std::string>{message});
  EXPECT_EQ(ack_states(), std::vector<std::string>{"failed"});
  // The failure comes before the primary is contacted, so the configuration is not removed there
  // either.
  EXPECT_TRUE(calls.calls_named("utils.get_response_primary").empty());
  EXPECT_TRUE(still_stored());
  EXPECT_EQ(count(), 3);
  EXPECT_TRUE(code->calls().empty());
}

}  // namespace
