// The remote configuration create on the master: what it stores, sends, audits and answers, its
// refusals, the retry of a configuration whose creation failed, and a failure at each host call.
#include "tests/support/configuration_fixture.hpp"
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// Known clear text that the tests look for afterwards: it must come back from the stored password
// but must not leak where expect_secret_kept looks.
constexpr const char* kSecret = "clear-secret";
// Has the agent's id in it, so it fits only requests for agent-7, which the request built below
// names.
constexpr const char* kPublished = "Configuration has been published to agent agent-7";

class RemoteCreateTest : public RemoteConfigurationTest {
 protected:
  // The basic request has neither config_id, default nor remote_status. Each test adds the ones it
  // is about, since they decide the identity, the default flag and whether the request is a retry.
  RemoteCreateTest() {
    data = Value::object({{"name", "night shift"},
                          {"connector_name", "imap"},
                          {"connector_version", "2.1.0"},
                          {"agent", "agent-7"},
                          {"config", {{"host", "mail.example"}, {"password", kSecret}}}});
  }

  // The state of a configuration that the agent has yet to acknowledge. It is stored before the
  // message goes out, so it stays the same even when the sending fails.
  Value pending() const {
    return Value::object({{"status", "in-progress"}, {"message", kPublished}});
  }

  // Not const, because the create encrypts the password inside the mapping it is given; the tests
  // compare it afterwards to see whether that happened.
  Value data;
};

// Follows one request to its four results: the stored record, the answer, the message to the agent
// and the audit event. All four are compared in full, so an extra or missing key fails the test.
TEST_F(RemoteCreateTest, StoresThePendingConfigurationSendsItAuditsAndAnswers) {
  data["config_id"] = "cfg-1";
  data["default"] = true;
  const host::HttpRequest request = request_to("/api/integration/configuration/");

  const host::Response answer = remote().create_connector_config(data, &request);

  ASSERT_EQ(answer.status, 200);
  const host::Configuration saved = stored("cfg-1");
  EXPECT_EQ(saved.name, "night shift");
  EXPECT_TRUE(saved.is_default);
  EXPECT_EQ(saved.connector, connector.id);
  EXPECT_EQ(saved.agent, "agent-7");
  EXPECT_EQ(saved.remote_status, pending());
  // The stored configuration holds the encrypted password; this helper gives back the clear one,
  // which shows that it was encrypted once and can be recovered.
  EXPECT_EQ(stored_password("cfg-1"), kSecret);
  const Value rendering = Value::object({{"id", saved.pk},
                                         {"config_id", "cfg-1"},
                                         {"name", "night shift"},
                                         {"default", true},
                                         {"config", saved.config},
                                         {"connector", connector.id},
                                         {"agent", "agent-7"},
                                         {"status", 1},
                                         {"remote_status", pending()}});
  // The answer has none of the connector keys that only the request to the agent carries.
  EXPECT_EQ(answer.body->dump(), rendering.dump());

  // The message is the answer's rendering plus two keys, because the agent knows the connector by
  // name and version and not by the master's id.
  Value payload = rendering;
  payload["connector_name"] = "imap";
  payload["connector_version"] = "2.1.0";
  expect_one_request(payload, "configure_connector", "POST");

  // The caller's own mapping, its password encrypted in place, is what the audit shows.
  EXPECT_EQ(data["config"], saved.config);
  const auto audited = audits();
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_EQ(
      audited[0].fields.dump(),
      Value::object(
          {{"data", {{"data", data}, {"status", "success"}}},
           {"operation", "Create"},
           {"entity", "Connectors"},
           {"exchange", "texchange.tarvo.agent"},
           {"routing_key", "key.agent.audit"},
           {"message", "Configuration connector [imap] version [2.1.0] on agent [Branch office]"},
           {"request_passed", true},
           {"request", request.META}})
          .dump());
  // Only the agent's acknowledgement counts a configuration.
  EXPECT_EQ(count(), 0);
  expect_secret_kept(kSecret);
}

// The look-up goes by config_id alone. A configuration found under another agent is therefore
// taken over: "taken" moves from agent-9 to agent-7 and keeps its key.
TEST_F(RemoteCreateTest, TheConfigIdDecidesTheLookUpAndTheStoredIdentity) {
  add_agent("agent-9", false, "Elsewhere");
  host::Configuration elsewhere;
  elsewhere.config_id = "taken";
  elsewhere.name = "of another agent";
  elsewhere.connector = connector.id;
  elsewhere.agent = "agent-9";
  elsewhere = add_configuration(elsewhere);
  struct Case {
    const char* name;
    // A missing key and an empty string are not the same: both skip the look-up, but only the
    // missing key gets a generated id, while the empty one is passed on and refused.
    std::optional<Value> config_id;  // nullopt: no such key
    bool looked_up;
    int status;
  };
  const std::vector<Case> cases{
      {"no config_id", std::nullopt, false, 200},
      {"an unknown config_id", Value("fresh"), true, 200},
      {"an existing configuration of another agent", Value("taken"), true, 200},
      // Handed over as it is; the serializer refuses a blank identity.
      {"an empty config_id", Value(""), false, 400},
  };
  for (const Case& c : cases) {
    // Clears the look-ups of the round before, so the count below is 0 or 1 for this request
    // alone.
    calls.clear();
    // A copy for each round. The create encrypts the password in the mapping it gets, so reusing
    // one request would encrypt the encrypted text again.
    Value request = data;
    if (c.config_id) request["config_id"] = *c.config_id;

    const host::Response answer = remote().create_connector_config(request);

    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(calls.calls_named("records.first_configuration_with_config_id").size(),
              c.looked_up ? 1u : 0u)
        << c.name;
    // A refused request has no config_id in its answer, so there is nothing to look up in the
    // store.
    if (c.status != 200) continue;
    const std::string config_id = (*answer.body)["config_id"].get<std::string>();
    if (c.config_id) {
      EXPECT_EQ(config_id, *c.config_id) << c.name;
    } else {
      // The form of a random UUID: the fixed 4 is the version digit, and one of 8, 9, a or b opens
      // the fourth group as the variant.
      EXPECT_TRUE(std::regex_match(
          config_id,
          std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
          << config_id;
    }
    // A replaced configuration keeps its key and takes the request's fields.
    const host::Configuration saved = stored(config_id);
    EXPECT_EQ(saved.agent, "agent-7") << c.name;
    EXPECT_EQ(saved.name, "night shift") << c.name;
  }
  // The key is unchanged, so the record was updated and not deleted and created again.
  EXPECT_EQ(stored("taken").pk, elsewhere.pk);
}

// The connector's state is checked before anything is done to the request. Only a running install
// or removal and a failed install hold a configuration off; no state or another word lets it
// through, whereas a detail update insists on "finished".
TEST_F(RemoteCreateTest, RefusesAnUnknownBusyOrFailedConnectorWithoutAnyTrace) {
  struct Case {
    const char* name;
    Value remote_status;  // the connector's
    std::string version;  // the request's
    int status;
    std::string message;  // empty: accepted
  };
  const std::string busy = "Connector Installation in Progress, please try once ack recieved";
  // A version the master lacks gives 404, a connector that is there but not ready gives 400. The
  // first row has a finished connector, so only the version can cause its refusal.
  const std::vector<Case> cases{
      {"another version", Value::object({{"status", "finished"}}), "9.9", 404,
       "Connector Does not exist"},
      {"install in progress", Value::object({{"status", "in-progress"}}), "2.1.0", 400, busy},
      {"removal in progress", Value::object({{"status", "deletion-in-progress"}}), "2.1.0", 400,
       busy},
      {"install failed", Value::object({{"status", "failed"}}), "2.1.0", 400,
       "Connector installation failed on agent, please retry the installation"},
      {"no state at all", Value::object(), "2.1.0", 200, ""},
      {"another state", Value::object({{"status", "disconnected"}}), "2.1.0", 200, ""},
  };
  for (const Case& c : cases) {
    platform.bus().clear();
    // The copy keeps the id of the fixture's connector, so saving it overwrites that connector's
    // state and does not add another connector.
    host::Connector seeded = connector;
    seeded.remote_status = c.remote_status;
    platform.records().save_connector(seeded);
    Value request = data;
    // An id of its own for each case; with a shared one, a configuration stored by an accepted
    // case could be mistaken for the trace of a refused one.
    request["config_id"] = std::string("cfg-") + c.name;
    request["connector_version"] = c.version;

    const host::Response answer = remote().create_connector_config(request);

    EXPECT_EQ(answer.status, c.status) << c.name;
    // An empty message marks the accepted cases, and those are the ones that must be stored.
    EXPECT_EQ(is_stored(request["config_id"].get<std::string>()), c.message.empty()) << c.name;
    if (c.message.empty()) continue;
    EXPECT_EQ(answer.body, Value::object({{"message", c.message}})) << c.name;
    EXPECT_TRUE(platform.bus().messages().empty()) << c.name;
    // The password is still clear, so the refusal came before the encryption and the caller can
    // send the same mapping again.
    EXPECT_EQ(request["config"]["password"], kSecret) << c.name;
  }
}

// A retry takes its values from the store and only the config_id and the failed state from the
// request. The request's own password is therefore never encrypted, and the audit, which shows the
// request, has to mask it.
TEST_F(RemoteCreateTest, ARetryResendsTheStoredConfigurationAsPendingAndAuditsNoClearPassword) {
  const Value failed = Value::object({{"status", "failed"}, {"message", "agent said no"}});
  add_stored("cfg-1", "stored-secret", failed);
  const host::Configuration before = stored("cfg-1");
  data["config_id"] = "cfg-1";
  // This state in the request, together with the stored cfg-1, is what makes it a retry.
  data["remote_status"] = failed;
  // Differs from the stored value on purpose: if the retry took over the request's fields, the
  // stored configuration would become a default.
  data["default"] = true;

  const host::Response answer = remote().create_connector_config(data);

  // Only the state changed; the request's own name, config and default are not the retry's.
  ASSERT_EQ(answer.status, 200) << answer.body->dump();
  const host::Configuration saved = stored("cfg-1");
  EXPECT_EQ(saved.remote_status, pending());
  EXPECT_EQ(saved.name, before.name);
  EXPECT_EQ(saved.config, before.config);
  EXPECT_FALSE(saved.is_default);
  // The stored password is already encrypted. Encrypting it once more would send the agent a value
  // that a single decryption does not undo.
  EXPECT_TRUE(calls.calls_named("utils.encrypt_password").empty());
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  // The agent gets the stored config as it is, encrypted password included, and not the one in the
  // request.
  EXPECT_EQ(sent[0].fields["payload"]["config"], before.config);
  EXPECT_EQ(sent[0].fields["payload"]["name"], before.name);
  EXPECT_EQ(sent[0].fields["payload"]["remote_status"], pending());

  // The caller's request keeps its values; the audit shows them with the password masked.
  EXPECT_EQ(data["config"]["password"], kSecret);
  const auto audited = audits();
  ASSERT_EQ(audited.size(), 1u);
  Value shown = data;
  // The mask is six asterisks for a secret of twelve characters, so it does not give away the
  // length.
  shown["config"]["password"] = "******";
  EXPECT_EQ(audited[0].fields["data"].dump(),
            Value::object({{"data", shown}, {"status", "success"}}).dump());
  expect_secret_kept(kSecret);
  // Two secrets are in play, the request's and the stored one, and neither may appear in clear.
  expect_secret_kept("stored-secret");
}

// A retry needs both a stored configuration and the failed state in the request. Each case has one
// of the two and must end as an ordinary create.
TEST_F(RemoteCreateTest, OnlyAFailedStateOfAnExistingConfigurationMakesARetry) {
  struct Case {
    const char* name;
    bool existing;
    Value requested_status;
  };
  // In the second case nothing is stored that could be sent again, so the failed state is ignored
  // and replaced by the pending one.
  const std::vector<Case> cases{
      {"a stored configuration without the failed state", true,
       Value::object({{"status", "finished"}})},
      {"a failed state for a configuration the master lacks", false,
       Value::object({{"status", "failed"}})},
  };
  for (const Case& c : cases) {
    const std::string config_id = std::string("cfg-") + c.name;
    if (c.existing) add_stored(config_id, "stored-secret");
    Value request = data;
    request["config_id"] = config_id;
    request["remote_status"] = c.requested_status;

    ASSERT_EQ(remote().create_connector_config(request).status, 200) << c.name;

    // The ordinary path: the request's fields are stored, its password encrypted.
    EXPECT_EQ(stored(config_id).name, "night shift") << c.name;
    // In the first case this also shows that the request's password replaced "stored-secret"; a
    // retry would have kept the old one.
    EXPECT_EQ(stored_password(config_id), kSecret) << c.name;
    EXPECT_EQ(stored(config_id).remote_status, pending()) << c.name;
  }
}

// A missing config does not stop the request early. It is handed on as null, no empty config is
// put into the caller's mapping, and the refusal comes from the serializer.
TEST_F(RemoteCreateTest, ARequestWithoutConfigHandsNoneToTheEncryptionAndTheSerializer) {
  data.erase("config");

  const host::Response answer = remote().create_connector_config(data);

  const auto encrypted = calls.calls_named("utils.encrypt_password");
  ASSERT_EQ(encrypted.size(), 1u);
  EXPECT_EQ(encrypted[0].arguments, Value::array({schema, nullptr}));
  EXPECT_FALSE(data.contains("config"));
  // The embedded serializer wants a mapping of values.
  EXPECT_EQ(answer.status, 400);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the serializer's own wording open.
  EXPECT_EQ(
      (*answer.body)["message"].get<std::string>().rfind("connector configuration failed: ", 0),
      0u);
}

// Until the agent acknowledges, two configurations of the connector are marked as default.
// Clearing the old one here would leave none in force if the agent then refused the new one.
TEST_F(RemoteCreateTest, SavingADefaultLeavesTheOtherDefaultsToTheAcknowledgement) {
  host::Configuration current = add_stored("current", "stored-secret");
  current.is_default = true;
  platform.records().save_configuration(current);
  data["default"] = true;

  ASSERT_EQ(remote().create_connector_config(data).status, 200);

  EXPECT_TRUE(stored("current").is_default);
}

// A failure at each host call of the save-and-send block: answered 400 and audited "failed",
// with what was done before it left in place.
struct BlockFailure {
  // The host call whose first use in the request raises the error; error_type is the kind of error
  // raised there.
  std::string call;
  std::string error_type;
  // Whether the configuration was already stored when the call failed. It is not taken back
  // afterwards.
  bool saved;
  bool agent_named;  // the audit names the agent record, not the request's agent value
};

// GoogleTest finds this function by the type's namespace and uses it in failure messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const BlockFailure& failure, std::ostream* out) {
  *out << failure.call << " raising " << failure.error_type;
}

class RemoteCreateBlockFailureTest : public RemoteCreateTest,
                                     public ::testing::WithParamInterface<BlockFailure> {};

// Inside this block an exception does not reach the caller: its text "boom" ends up in the answer
// after a fixed prefix, and the attempt is still audited.
TEST_P(RemoteCreateBlockFailureTest, IsAnsweredAndAuditedAsFailed) {
  const BlockFailure& c = GetParam();
  data["config_id"] = "cfg-1";
  plan_fault(c.call, 1, c.error_type, "boom");

  const host::Response answer = remote().create_connector_config(data);

  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, Value::object({{"message", "connector configuration failed: boom"}}));
  EXPECT_EQ(is_stored("cfg-1"), c.saved);
  // The stored state stays pending although no message went out; the failure shows in the answer
  // and the audit, not in the record.
  if (c.saved) {
    EXPECT_EQ(stored("cfg-1").remote_status, pending());
  }
  EXPECT_TRUE(broadcasts().empty());
  const auto audited = audits();
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_EQ(audited[0].fields["data"]["status"], "failed");
  // Compared with the mapping after the call. Its password was encrypted before the block began,
  // so the audit can show it without the clear text.
  EXPECT_EQ(audited[0].fields["data"]["data"], data);
  // The audit uses the agent's name once the agent record has been read and falls back to the id
  // from the request before that.
  EXPECT_EQ(audited[0].fields["message"],
            std::string("Configuration connector [imap] version [2.1.0] on agent [") +
                (c.agent_named ? "Branch office" : "agent-7") + "]");
  // The failure is answered, not logged.
  EXPECT_TRUE(logged("error").empty());
  EXPECT_TRUE(logged("exception").empty());
  expect_secret_kept(kSecret);
}

// The rows follow the order of the calls. The save succeeds before records.first_agent is read, so
// that row is stored but not yet named; the two after it are both.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, RemoteCreateBlockFailureTest,
    ::testing::Values(BlockFailure{"serializers.configuration", "Error", false, false},
                      BlockFailure{"configuration_serializer.is_valid", "ValidationError", false,
                                   false},
                      BlockFailure{"configuration_serializer.save", "DataLayerError", false, false},
                      BlockFailure{"records.first_agent", "DataLayerError", true, false},
                      BlockFailure{"configuration_serializer.data", "Error", true, true},
                      BlockFailure{"utils.broadcast_message", "Error", true, true}),
    failing_call_name<BlockFailure>);

// A failure before the save-and-send block reaches the caller, with nothing saved, sent or
// audited.
struct EarlyFailure {
  // Also used for the audit failures further down, which need the same two values.
  std::string call;
  std::string error_type;
};

class RemoteCreateEarlyFailureTest : public RemoteCreateTest,
                                     public ::testing::WithParamInterface<EarlyFailure> {};

// The request has no remote_status, so despite the stored failed state it takes the ordinary path.
// A retry would skip utils.encrypt_password, and the fault planned there would never strike.
TEST_P(RemoteCreateEarlyFailureTest, ReachesTheCallerWithNothingDone) {
  const Value failed = Value::object({{"status", "failed"}});
  add_stored("cfg-1", "stored-secret", failed);
  data["config_id"] = "cfg-1";
  plan_fault(GetParam().call, 1, GetParam().error_type, "boom");

  EXPECT_ANY_THROW(remote().create_connector_config(data));

  // The state is still failed and not pending, so the stored configuration was not touched and a
  // retry remains possible.
  EXPECT_EQ(stored("cfg-1").remote_status, failed);
  // Looks at the whole bus and not only at the requests, which covers the audit events as well.
  EXPECT_TRUE(platform.bus().messages().empty());
}

// These three calls come before the block that turns errors into answers: finding the connector,
// finding the configuration and encrypting the password.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, RemoteCreateEarlyFailureTest,
    ::testing::Values(EarlyFailure{"records.connectors_matching", "DataLayerError"},
                      EarlyFailure{"records.first_configuration_with_config_id", "DataLayerError"},
                      EarlyFailure{"utils.encrypt_password", "ConnectorError"}),
    failing_call_name<EarlyFailure>);

// A plain string where a mapping with a status is expected is not taken for a missing state. It
// raises an error, first for the connector's state and then for the one in the request.
TEST_F(RemoteCreateTest, StatesThatAreNotMappingsReachTheCaller) {
  add_stored("cfg-1", "stored-secret", Value::object({{"status", "failed"}}));
  host::Connector odd = connector;
  odd.remote_status = "finished";
  platform.records().save_connector(odd);
  EXPECT_ANY_THROW(remote().create_connector_config(data));

  // The connector has to be usable again, or the second call would fail on its state as before and
  // never get to the request's.
  odd.remote_status = Value::object();
  platform.records().save_connector(odd);
  // The state in the request matters only for a configuration that exists, so the request must
  // name the stored one to reach the check.
  data["config_id"] = "cfg-1";
  data["remote_status"] = "failed";
  EXPECT_ANY_THROW(remote().create_connector_config(data));

  EXPECT_TRUE(platform.bus().messages().empty());
}

// A failed audit is logged and leaves the answer.
class RemoteCreateAuditFailureTest : public RemoteCreateTest,
                                     public ::testing::WithParamInterface<EarlyFailure> {};

// The audit comes last, when the configuration is stored and the message sent. An error there
// cannot undo either, so it is logged and the caller still gets 200.
TEST_P(RemoteCreateAuditFailureTest, IsLoggedAndLeavesTheAnswer) {
  // REMOTE_STATUS and the action name are read before the audit's operations.
  const int occurrence = GetParam().call == "constants.get" ? 3 : 1;
  // For constants.get the third read is made to fail. An earlier one would fail before the audit
  // and test something else.
  plan_fault(GetParam().call, occurrence, GetParam().error_type, "boom");

  const host::Response answer = remote().create_connector_config(data);

  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(broadcasts().size(), 1u);
  EXPECT_TRUE(audits().empty());
  // The log line names the connector, version and agent by the request's values and leaves out the
  // config, so no password gets into the log.
  EXPECT_EQ(logged("exception"),
            std::vector<std::string>{"Failed auditing configuration add operation for "
                                     "connector: imap, version: 2.1.0, agent: agent-7"});
}

INSTANTIATE_TEST_SUITE_P(AtEachHostCall, RemoteCreateAuditFailureTest,
                         ::testing::Values(EarlyFailure{"audit.publish_audit_and_notify", "Error"},
                                           EarlyFailure{"constants.get", "MissingNameError"}),
                         failing_call_name<EarlyFailure>);

}  // namespace
