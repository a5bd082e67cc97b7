// The connector detail update on this node: the saved details as answer and acknowledgement,
// the hook for a changed active flag, the hand-over of such a change to the active primary, and
// the failure path.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// Seeds one active connector with a password field and a saved configuration. The tests read the
// stored record as `instance` and pass it with the request data to connector_detail_update, then
// compare the answer, the saved record, the log and the messages on the bus. The data is handed
// over as a named variable because the failure path writes its status into it.
class ConnectorDetailUpdateTest : public LifecycleTest {
 protected:
  void SetUp() override {
    add_agent("agent-8", true, "eight");
    host::Connector record;
    record.name = "splunk";
    record.version = "2.1.0";
    record.agent = "agent-7";
    record.status = "Completed";
    record.active = true;
    record.label = "Splunk";
    // The "notification" mode is what lets a changed active flag belong to the active primary.
    // With no modes, or with "polling", the change is handled on this node.
    record.metadata = {{"ingestion_modes", {"notification"}}};
    record.config_schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
    // The returned record is kept because its id is needed by stored() and by the expected call
    // arguments.
    connector = add_connector(record);
    add_main_configuration(connector);
    // Drops the calls made while seeding, so that called() and calls_named() report only what a
    // test causes.
    calls.clear();
  }

  // Reads the record anew, so a check sees what was really saved and not the `instance` a test
  // holds.
  host::Connector stored() { return platform.records().get_connector_by_id(connector.id); }

  // The rendering of the stored connector with the success StatusRecord, as answered and sent.
  Value rendered_with_success(host::Connector record) {
    Value rendered = platform.serializers().connector_detail(&record, std::nullopt, false)->data();
    // Replaces whatever the rendering holds under "status". For the seeded record the message is
    // "Connector splunk version 2.1.0 has been updated successfully".
    rendered["status"] = {{"status", "finished"},
                          {"message", "Connector " + record.name + " version " + record.version +
                                          " has been updated successfully"}};
    return rendered;
  }

  // The caller gets only a general message, while the full error text goes to the log and into
  // data["status"]. The whole of `data`, with that status, is then the payload acknowledged. It
  // needs exactly one logged exception and one sent message, so a test that runs several failures
  // in a loop has to check them itself.
  void expect_failure_path(const host::Response& answer, const Value& data,
                           const std::string& error_text) {
    const std::string text = "Error occurred while updating the connector ERROR :: " + error_text;
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(
        answer.body,
        Value({{"message", "Error occurred while updating the connector, please check the logs"}}));
    EXPECT_EQ(logged("exception"), std::vector<std::string>{text});
    EXPECT_EQ(data["status"], Value({{"status", "failed"}, {"message", text}}));
    expect_acknowledged(data);
  }

  // One update acknowledgement carrying `payload`, sent to the connector's agent.
  void expect_acknowledged(const Value& payload) {
    const auto sent = broadcasts();
    // Ends this helper early when the count is wrong, because sent[0] would not exist for an empty
    // list.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["payload"], payload);
    EXPECT_EQ(sent[0].fields["name"], "update_connector_ack");
    EXPECT_EQ(sent[0].fields["method"], "receiveRemoteConnectorInstructionRequest");
    EXPECT_EQ(sent[0].fields["verb"], "PUT");
    EXPECT_EQ(sent[0].fields["target"], "agent-7");
  }

  host::Connector connector;
};

TEST_F(ConnectorDetailUpdateTest, AnUnchangedFlagSavesAnswersAndAcknowledgesTheDetails) {
  for (const Value& data_in : {Value({{"label", "Splunk Enterprise"}}),
                               Value({{"label", "Splunk Enterprise"}, {"active", true}})}) {
    SCOPED_TRACE(data_in.dump());
    platform.bus().clear();
    calls.clear();
    auto instance = stored();
    Value data = data_in;
    const auto answer = self().connector_detail_update(data, instance, nullptr, true);

    EXPECT_EQ(stored().label, "Splunk Enterprise");
    const Value expected = rendered_with_success(stored());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, expected);
    expect_acknowledged(expected);
    // Masked before it went out.
    EXPECT_EQ(calls.calls_named("utils.omit_password").at(0).arguments.at(0), expected);
    EXPECT_FALSE(called("utils.is_active_primary"));
    EXPECT_FALSE(called("utils.on_active_status_update"));
    EXPECT_FALSE(data.contains("status"));
  }
}

TEST_F(ConnectorDetailUpdateTest, AChangedFlagOnALightweightAgentTellsTheHookAfterTheSave) {
  // With this setting a changed flag is handled here without asking who the primary is, although
  // the seeded mode is "notification".
  platform.settings().set("LW_AGENT", true);
  auto instance = stored();
  // The request renames the version too: the hook sees the saved one.
  Value data = {{"active", false}, {"version", "2.2.0"}};
  const auto answer = self().connector_detail_update(data, instance, nullptr, true);

  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(stored().active);
  EXPECT_FALSE(called("utils.is_active_primary"));
  // The fetch names no single configuration and asks for a decrypted dictionary, which is the form
  // the hook receives below.
  const auto fetch = calls.calls_named("utils.get_configuration");
  ASSERT_EQ(fetch.size(), 1u);
  EXPECT_EQ(fetch[0].arguments.at(0), Value({{"conn_id", connector.id},
                                             {"decrypt", true},
                                             {"config_schema", connector.config_schema},
                                             {"convert_to_dict", true}}));
  const auto hook = calls.calls_named("utils.on_active_status_update");
  ASSERT_EQ(hook.size(), 1u);
  // The flag goes from the stored true to the requested false. The configurations are keyed by
  // their id, and each entry carries its own id and name beside the decrypted fields.
  EXPECT_EQ(
      hook[0].arguments,
      Value::array({"splunk",
                    "2.2.0",
                    true,
                    false,
                    {{"c-1", {{"password", "s3cret"}, {"config_id", "c-1"}, {"name", "main"}}}}}));
  // Nothing decrypted goes back out.
  EXPECT_EQ(answer.body->dump().find("s3cret"), std::string::npos);
  EXPECT_EQ(broadcasts().at(0).fields.dump().find("s3cret"), std::string::npos);
}

TEST_F(ConnectorDetailUpdateTest, AChangedFlagThatBelongsToThePrimaryIsForwardedThere) {
  // The pair says whether this node is the primary and which node is. Here it is not, so the
  // change goes to "primary-node".
  platform.utils().set_active_primary(Value::array({false, "primary-node"}));
  platform.utils().set_primary_answer({{"message", "refused by the primary"}});
  const auto request = request_to("/api/integration/connectors/12/");
  auto instance = stored();
  Value data = {{"active", false}};
  const auto answer = self().connector_detail_update(data, instance, &request);

  EXPECT_EQ(answer.status, 200);
  // The primary's answer is passed on as it came, with status 200 even though its text is a
  // refusal.
  EXPECT_EQ(answer.body, Value({{"message", "refused by the primary"}}));
  EXPECT_EQ(calls.calls_named("utils.get_response_primary").at(0).arguments,
            Value::array(
                {"primary-node", "/api/integration/connectors/12/", "PUT", R"({"active":false})"}));
  // The hand-over is decided before the save, so the record here keeps its old flag.
  EXPECT_TRUE(stored().active);
  EXPECT_FALSE(called("serializers.connector_detail"));
  EXPECT_FALSE(called("utils.on_active_status_update"));
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(logged("exception").empty());
}

TEST_F(ConnectorDetailUpdateTest, AChangedFlagStaysHereOnThePrimaryOrForOtherIngestion) {
  struct Case {
    const char* label;
    Value primary;
    Value metadata;
  };
  const std::vector<Case> cases{
      {.label = "this node is the primary",
       .primary = Value::array({true, "self-agent"}),
       .metadata = {{"ingestion_modes", {"notification"}}}},
      {.label = "no ingestion modes",
       .primary = Value::array({false, "primary-node"}),
       .metadata = Value::object()},
      {.label = "other ingestion modes",
       .primary = Value::array({false, "primary-node"}),
       .metadata = {{"ingestion_modes", {"polling"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.utils().set_active_primary(c.primary);
    auto instance = stored();
    instance.active = true;
    instance.metadata = c.metadata;
    calls.clear();
    Value data = {{"active", false}};
    const auto answer = self().connector_detail_update(data, instance);
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(stored().active);
    EXPECT_FALSE(called("utils.get_response_primary"));
    EXPECT_TRUE(called("utils.on_active_status_update"));
  }
}

TEST_F(ConnectorDetailUpdateTest, AForwardWithoutAnIncomingRequestTakesTheFailurePath) {
  platform.utils().set_active_primary(Value::array({false, "primary-node"}));
  auto instance = stored();
  Value data = {{"active", false}};
  const auto answer = self().connector_detail_update(data, instance);
  // The missing request is found only once the hand-over is due, still ahead of the save, so the
  // stored flag stays true.
  expect_failure_path(answer, data, "the request must go to the active primary, but there is none");
  EXPECT_TRUE(stored().active);
}

// The valid label comes with metadata of the wrong type. Neither is saved, since the data is
// validated as a whole first.
TEST_F(ConnectorDetailUpdateTest, RejectedDataLeavesTheRecordAndReportsTheValidationText) {
  auto instance = stored();
  Value data = {{"label", "Splunk Enterprise"}, {"metadata", "not a mapping"}};
  const auto answer = self().connector_detail_update(data, instance, nullptr, true);
  ASSERT_EQ(logged("exception").size(), 1u);
  const std::string logged_text = logged("exception")[0];
  const std::string prefix = "Error occurred while updating the connector ERROR :: ";
  // rfind from position 0 tests that the text starts with the prefix. The rest is the validation's
  // own wording, which is cut out here and then expected in the status and the acknowledgement
  // too.
  ASSERT_EQ(logged_text.rfind(prefix, 0), 0u);
  EXPECT_NE(logged_text.find("metadata"), std::string::npos) << logged_text;
  expect_failure_path(answer, data, logged_text.substr(prefix.size()));
  EXPECT_EQ(stored().label, "Splunk");
}

TEST_F(ConnectorDetailUpdateTest, FailuresAfterTheSaveKeepTheNewDetails) {
  platform.settings().set("LW_AGENT", true);
  // These calls come after the save, so a failure is answered with 400 while the new details stay
  // stored. The calls are not cleared between rounds: a fault planned for the first
  // utils.get_configuration leaves the second round's fetch, which is call 2, alone.
  for (const char* call :
       {"utils.get_configuration", "utils.on_active_status_update", "utils.omit_password"}) {
    SCOPED_TRACE(call);
    platform.bus().clear();
    platform.records().save_connector(connector);  // back to the seeded details
    // Faults stay planned, so each one is aimed at the next call of its name.
    plan_fault(call, static_cast<int>(calls.calls_named(call).size()) + 1, "ConnectorError",
               "the hook refused");
    auto instance = stored();
    Value data = {{"active", false}, {"label", "Splunk Enterprise"}};
    const auto answer = self().connector_detail_update(data, instance, nullptr, true);
    EXPECT_EQ(answer.status, 400);
    // The log grows with each round, so the last entry belongs to this one.
    EXPECT_EQ(logged("exception").back(),
              "Error occurred while updating the connector ERROR :: the hook refused");
    EXPECT_EQ(stored().label, "Splunk Enterprise");
    EXPECT_FALSE(stored().active);
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["payload"], data);
    EXPECT_EQ(sent[0].fields["payload"]["status"]["status"], "failed");
  }
}

TEST_F(ConnectorDetailUpdateTest, AFailedSuccessAcknowledgementIsFollowedByTheFailureOne) {
  plan_fault("utils.broadcast_message", 1, "ConnectorError", "bus down");
  auto instance = stored();
  Value data = {{"label", "Splunk Enterprise"}};
  const auto answer = self().connector_detail_update(data, instance, nullptr, true);
  expect_failure_path(answer, data, "bus down");
  // Both attempts are counted as calls, but only the second reached the bus, which is why
  // expect_failure_path still finds one message.
  EXPECT_EQ(calls.calls_named("utils.broadcast_message").size(), 2u);
}

TEST_F(ConnectorDetailUpdateTest, MetadataThatIsNoMappingFailsEvenWithoutAFlag) {
  auto instance = stored();
  instance.metadata = "broken";
  Value data = {{"label", "Splunk Enterprise"}};
  const auto answer = self().connector_detail_update(data, instance, nullptr, true);
  // The ingestion modes are read even when the request has no "active", and before anything is
  // rendered.
  expect_failure_path(answer, data,
                      "cannot read entry 'ingestion_modes' of a value of type string");
  EXPECT_FALSE(called("serializers.connector_detail"));
}

TEST_F(ConnectorDetailUpdateTest, BothAcknowledgementsGoToTheAgentReadBeforeTheSave) {
  struct Case {
    Value data;
    int status;
    std::string saved_agent;
  };
  const std::vector<Case> cases{
      {.data = {{"agent", "agent-8"}}, .status = 200, .saved_agent = "agent-8"},
      {.data = {{"agent", "agent-8"}, {"metadata", 1}}, .status = 400, .saved_agent = "agent-7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    platform.bus().clear();
    platform.records().save_connector(connector);
    auto instance = stored();
    Value data = c.data;
    EXPECT_EQ(self().connector_detail_update(data, instance, nullptr, true).status, c.status);
    EXPECT_EQ(broadcasts().at(0).fields["target"], "agent-7");
    EXPECT_EQ(stored().agent, c.saved_agent);
  }
}

// The agent is looked up before the guarded part begins, so that error is neither logged nor
// acknowledged. In the second block the guard does catch the error, but writing "status" into an
// array throws again from the handler.
TEST_F(ConnectorDetailUpdateTest, FailuresOutsideTheGuardReachTheCaller) {
  {
    SCOPED_TRACE("the record's agent cannot be read");
    auto instance = stored();
    instance.agent = "agent-gone";
    Value data = {{"label", "x"}};
    EXPECT_THROW(self().connector_detail_update(data, instance), host::ObjectDoesNotExist);
    EXPECT_TRUE(logged("exception").empty());
  }
  {
    SCOPED_TRACE("request data that is no mapping cannot hold the failure status");
    auto instance = stored();
    Value data = Value::array({"active"});
    EXPECT_ANY_THROW(self().connector_detail_update(data, instance));
  }
  EXPECT_TRUE(broadcasts().empty());
}

}  // namespace
