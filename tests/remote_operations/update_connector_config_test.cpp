// The remote configuration update on the master: the stored passwords it keeps, what it stores as
// pending, sends, audits and answers, and what a failure at each host call leaves behind.
#include "tests/support/configuration_fixture.hpp"
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The tests send updates for one stored configuration and check the saved record, the message to
// the agent, the audit event, the answer and the caller's own mapping. That mapping is changed in
// place: it receives the pending status first, then the encrypted config, and is what the audit
// shows. Other tests vary the config in the request, start from a record being deleted, or break
// the path at one host call. Through all of them runs the rule that a stored password survives
// unless a new one is given, and that neither password shows in clear.
constexpr const char* kStoredSecret = "stored-secret";
constexpr const char* kNewSecret = "new-secret";

class RemoteUpdateTest : public RemoteConfigurationTest {
 protected:
  // The record starts as finished with a message, so a change to pending is visible, and a failure
  // before the save can be told by the status still being finished.
  RemoteUpdateTest() {
    instance = add_stored("cfg-1", kStoredSecret,
                          Value::object({{"status", "finished"}, {"message", "configured"}}));
    // No "connector" or "config_id": a whole update would need them.
    data = Value::object(
        {{"name", "late shift"}, {"config", {{"host", "new.example"}, {"password", "******"}}}});
  }

  host::Configuration instance;
  // Passed to the update and modified by it, so tests read it afterwards as a result.
  Value data;
};

// Holds the status alone, so an exact match also proves that the old "configured" message was
// dropped.
const Value kPending = Value::object({{"status", "in-progress"}});

TEST_F(RemoteUpdateTest, StoresThePendingChangesKeepingTheStoredPasswordSendsAndAudits) {
  const host::HttpRequest request = request_to("/api/integration/configuration/cfg-1/");

  // The flag says the update is not partial, yet the data lacks required keys. The 200 below shows
  // that it is accepted all the same.
  const host::Response answer =
      remote().update_connector_config(instance, data, /*partial=*/false, &request);

  ASSERT_EQ(answer.status, 200);
  const host::Configuration saved = stored("cfg-1");
  EXPECT_EQ(saved.name, "late shift");
  EXPECT_EQ(saved.remote_status, kPending);
  EXPECT_EQ(saved.config["host"], "new.example");
  // The masked password stood for the stored one.
  EXPECT_EQ(stored_password("cfg-1"), kStoredSecret);
  // Built from the saved record, so its config is the encrypted one. It serves as the expected
  // answer and as the base of the expected message.
  const Value rendering = Value::object({{"id", saved.pk},
                                         {"config_id", "cfg-1"},
                                         {"name", "late shift"},
                                         {"default", false},
                                         {"config", saved.config},
                                         {"connector", connector.id},
                                         {"agent", "agent-7"},
                                         {"status", 1},
                                         {"remote_status", kPending}});
  EXPECT_EQ(answer.body->dump(), rendering.dump());
  // A copy, because the connector's name and version go to the agent but not into the answer.
  Value payload = rendering;
  payload["connector_name"] = "imap";
  payload["connector_version"] = "2.1.0";
  expect_one_request(payload, "configuration_update", "PUT");

  // The caller's mapping carries the pending state and the encrypted config, as the audit shows.
  EXPECT_EQ(data["remote_status"], kPending);
  EXPECT_EQ(data["config"], saved.config);
  const auto audited = audits();
  ASSERT_EQ(audited.size(), 1u);
  // The audited data is the caller's mapping, not the rendering, so it has no id, agent or
  // connector.
  EXPECT_EQ(
      audited[0].fields.dump(),
      Value::object(
          {{"data", {{"data", data}, {"status", "Success"}}},
           {"operation", "Update"},
           {"entity", "Connectors"},
           {"exchange", "texchange.tarvo.agent"},
           {"routing_key", "key.agent.audit"},
           {"message",
            "Updating Configuration of connector [imap] version [2.1.0] on agent [Branch office]"},
           {"request_passed", true},
           {"request", request.META}})
          .dump());
  expect_secret_kept(kStoredSecret);
}

TEST_F(RemoteUpdateTest, TheRequestsConfigDecidesWhatIsCarriedOverAndEncrypted) {
  struct Case {
    const char* name;
    Value config;    // null: the request has no "config"
    Value password;  // stored afterwards
  };
  // The order matters, since each case updates the record the previous one saved. The new password
  // comes last because the two cases before it still expect the stored one.
  const std::vector<Case> cases{
      {"no password", Value::object({{"host", "h"}}), kStoredSecret},
      {"no config", nullptr, kStoredSecret},
      {"a new password", Value::object({{"host", "h"}, {"password", kNewSecret}}), kNewSecret},
  };
  for (const Case& c : cases) {
    // Calls and messages are counted per case, so those of the previous one have to go first.
    calls.clear();
    platform.bus().clear();
    host::Configuration record = stored("cfg-1");
    Value request = Value::object({{"name", c.name}});
    if (!c.config.is_null()) request["config"] = c.config;

    ASSERT_EQ(remote().update_connector_config(record, request).status, 200) << c.name;

    EXPECT_EQ(stored_password("cfg-1"), c.password) << c.name;
    // Encryption is called once even without a config, and then receives null as its second
    // argument.
    const auto encrypted = calls.calls_named("utils.encrypt_password");
    ASSERT_EQ(encrypted.size(), 1u) << c.name;
    EXPECT_EQ(encrypted[0].arguments[0], schema) << c.name;
    EXPECT_EQ(encrypted[0].arguments[1].is_null(), c.config.is_null()) << c.name;
    // Carrying over the stored password is skipped when there is no config: that case shows one
    // encryption call and no call here.
    EXPECT_EQ(calls.calls_named("utils.update_pwd_field").size(), c.config.is_null() ? 0u : 1u)
        << c.name;
    // A request without a config must not gain one from the null that went through encryption.
    EXPECT_EQ(request.contains("config"), !c.config.is_null()) << c.name;
    expect_secret_kept(kNewSecret);
    expect_secret_kept(kStoredSecret);
  }
}

TEST_F(RemoteUpdateTest, AnUpdateIsAcceptedWhileAnotherRequestIsPending) {
  host::Configuration record = instance;
  record.remote_status = Value::object({{"status", "deletion-in-progress"}});
  // Saved as well as set on the object, so the deletion mark is seen whether the update looks at
  // its argument or at the store.
  platform.records().save_configuration(record);

  ASSERT_EQ(remote().update_connector_config(record, data).status, 200);

  // The update's pending status replaces the deletion mark, and its request still goes out.
  EXPECT_EQ(stored("cfg-1").remote_status, kPending);
  EXPECT_EQ(broadcasts().size(), 1u);
}

// A failure at each host call reaches the caller; what was done before it stays.
struct UpdateFailure {
  std::string call;
  std::string error_type;
  // True when the new name and status must be in the store after the failure.
  bool saved;
  bool sent;
};

class RemoteUpdateFailureTest : public RemoteUpdateTest,
                                public ::testing::WithParamInterface<UpdateFailure> {};

TEST_P(RemoteUpdateFailureTest, ReachesTheCallerAndLeavesWhatWasDone) {
  const UpdateFailure& c = GetParam();
  plan_fault(c.call, 1, c.error_type, "boom");

  EXPECT_ANY_THROW(remote().update_connector_config(instance, data));

  // The mapping is already marked as pending when the first row fails at the connector lookup, so
  // the mark is set before that call.
  EXPECT_EQ(data["remote_status"], kPending);
  const host::Configuration record = stored("cfg-1");
  // For a fault in utils.encrypt_password the old name "stored cfg-1" must remain; for one in
  // utils.broadcast_message the name is already "late shift".
  EXPECT_EQ(record.name, c.saved ? "late shift" : "stored cfg-1");
  EXPECT_EQ(record.remote_status["status"], c.saved ? "in-progress" : "finished");
  EXPECT_EQ(broadcasts().size(), c.sent ? 1u : 0u);
  EXPECT_TRUE(audits().empty());
  EXPECT_EQ(stored_password("cfg-1"), kStoredSecret);
  expect_secret_kept(kStoredSecret);
}

// The save by the serializer divides the rows: up to and including it nothing is stored, after it
// the changes stay. Only the audit comes after the broadcast, so only that row expects a sent
// message.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, RemoteUpdateFailureTest,
    ::testing::Values(
        UpdateFailure{"records.get_connector_by_id", "DataLayerError", false, false},
        UpdateFailure{"utils.update_pwd_field", "ConnectorError", false, false},
        UpdateFailure{"utils.encrypt_password", "ConnectorError", false, false},
        UpdateFailure{"configuration_serializer.is_valid", "ValidationError", false, false},
        UpdateFailure{"configuration_serializer.save", "DataLayerError", false, false},
        UpdateFailure{"records.resolve_agent", "Agent.DoesNotExist", true, false},
        UpdateFailure{"utils.broadcast_message", "Error", true, false},
        UpdateFailure{"audit.publish_audit_and_notify", "Error", true, true}),
    failing_call_name<UpdateFailure>);

TEST_F(RemoteUpdateTest, AnUpdateTheSerializerRefusesSavesAndSendsNothing) {
  // An empty config_id is refused by the serializer's own check, with no planned fault.
  data["config_id"] = "";

  EXPECT_THROW(remote().update_connector_config(instance, data), host::ValidationError);

  EXPECT_EQ(stored("cfg-1").name, "stored cfg-1");
  // The whole bus is checked, so neither a request nor an audit event may appear.
  EXPECT_TRUE(platform.bus().messages().empty());
}

}  // namespace
