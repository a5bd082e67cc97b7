// The master's half of a connector detail update on a remote agent: the gate on a finished remote
// status, the details saved on the master at once, the update_connector request and its audit
// event, and what stays done after each failure.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class RemoteDetailUpdateTest : public RemoteConnectorTest {
 protected:
  // Passed by address both to the update and to the audit check, so the audit has to carry this
  // very request and not some other one.
  const HttpRequest request = request_to("/api/integration/connectors/splunk/");
};

// The update works on the caller's own mapping. After the save it turns that mapping into the
// message payload, so one value is expected in three places: the caller's data, the request to the
// agent and the audit event.
TEST_F(RemoteDetailUpdateTest, SavesSendsAndAuditsTheDetailsOfAFinishedConnector) {
  // The second status has an extra message key. The gate looks at the status word alone, so both
  // rounds must pass.
  for (const Value& finished :
       {Value({{"status", "finished"}}), Value({{"status", "finished"}, {"message", "done"}})}) {
    SCOPED_TRACE(finished.dump());
    // Each round needs a fresh record and an empty bus; otherwise the second round would find two
    // requests and two events where it expects one of each.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    auto instance = add_splunk(finished);
    // Two keys test what the caller cannot decide: the name "other" must give way to the stored
    // "splunk", and rbac_info must not reach the payload.
    Value data = {{"connector_name", "other"},
                  {"label", "Splunk Enterprise"},
                  {"rbac_info", {{"team", "soc"}}}};

    const auto answer = remote().connector_detail_update(data, instance, &request);

    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.body.has_value());
    const auto stored = stored_splunk();
    EXPECT_EQ(stored->label, "Splunk Enterprise");
    // The update leaves the remote status as it was, so a further update passes the gate again.
    EXPECT_EQ(stored->remote_status, finished);
    const Value payload = {{"connector_name", "splunk"},
                           {"label", "Splunk Enterprise"},
                           {"connector_version", "2.1.0"},
                           {"agent_id", "agent-9"}};
    // Four keys remain of the caller's three: connector_name is overwritten, label is kept,
    // rbac_info is dropped, and connector_version and agent_id are added from the record.
    EXPECT_EQ(data.dump(), payload.dump());
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    expect_request(sent[0], payload, "update_connector", "PUT");
    const auto events = audits();
    ASSERT_EQ(events.size(), 1u);
    expect_audit(events[0], payload, "Update",
                 "Updating connector [splunk] version [2.1.0] on agent [nine]", &request);
  }
}

// The gate accepts one exact word. "Finished" with a capital is refused, and so is an empty
// object, which has no status at all.
TEST_F(RemoteDetailUpdateTest, RefusesAConnectorWhoseLastRemoteOperationHasNotFinished) {
  for (const Value& remote_status :
       {Value({{"status", "in-progress"}}), Value({{"status", "failed"}, {"message", "no rpm"}}),
        Value({{"status", "deletion-in-progress"}}), Value({{"status", "Finished"}}),
        Value::object()}) {
    SCOPED_TRACE(remote_status.dump());
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    auto instance = add_splunk(remote_status);
    Value data = {{"label", "Splunk Enterprise"}};

    const auto answer = remote().connector_detail_update(data, instance, &request);

    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body,
              Value({{"message", "Connector Installation Failed or Ack not received"}}));
    EXPECT_EQ(stored_splunk()->label, "Splunk");
    // The refusal comes before the mapping is rewritten, so the caller gets its data back without
    // agent_id or connector_version.
    EXPECT_EQ(data, Value({{"label", "Splunk Enterprise"}}));
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_TRUE(audits().empty());
  }
}

TEST_F(RemoteDetailUpdateTest, HandsPartialToTheSerializerUnchanged) {
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial);
    auto instance = add_splunk({{"status", "finished"}});
    Value data = {{"label", "Splunk Enterprise"}};
    // The false round leaves the argument out instead of passing false, so it also pins the
    // default value of the parameter.
    if (partial) {
      remote().connector_detail_update(data, instance, nullptr, true);
    } else {
      remote().connector_detail_update(data, instance, nullptr);
    }
    const auto built = calls.calls_named("serializers.connector_detail");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].arguments.back(), partial);
  }
}

// An array is no valid label. The validation error is thrown to the caller, unlike the gate's
// refusal, which is an answer with status 400.
TEST_F(RemoteDetailUpdateTest, ARefusedValidationLeavesTheRecordAndTheMappingUnchanged) {
  auto instance = add_splunk({{"status", "finished"}});
  Value data = {{"label", Value::array()}};

  EXPECT_THROW(remote().connector_detail_update(data, instance, &request), host::ValidationError);

  EXPECT_EQ(stored_splunk()->label, "Splunk");
  EXPECT_EQ(data, Value({{"label", Value::array()}}));
  EXPECT_TRUE(broadcasts().empty());
}

// One row per host call that fails. The flag saved also stands for the rewritten mapping, because
// agent_id enters it only once the save has succeeded.
struct UpdateFault {
  const char* call;
  bool saved;
  bool sent;
};

class RemoteDetailUpdateFaultTest : public RemoteDetailUpdateTest,
                                    public ::testing::WithParamInterface<UpdateFault> {};

// Past the save the details stay on the master although the agent may never receive them.
TEST_P(RemoteDetailUpdateFaultTest, ReachesTheCallerAndWhatWasDoneBeforeItStays) {
  const auto& c = GetParam();
  auto instance = add_splunk({{"status", "finished"}});
  plan_fault(c.call, 1, "ConnectorError", "host failure");
  Value data = {{"label", "Splunk Enterprise"}};

  EXPECT_THROW(remote().connector_detail_update(data, instance, &request), host::ConnectorError);

  EXPECT_EQ(stored_splunk()->label, c.saved ? "Splunk Enterprise" : "Splunk");
  EXPECT_EQ(data.contains("agent_id"), c.saved);
  EXPECT_EQ(broadcasts().size(), c.sent ? 1u : 0u);
  // Holds for the last row too: there the audit call itself fails, after the request has gone out.
  EXPECT_TRUE(audits().empty());
}

// The rows follow the order of the work: agent, save, message, audit. The agent is resolved before
// the save, so a failure there still leaves the old label "Splunk" on the master.
INSTANTIATE_TEST_SUITE_P(
    EachHostCall, RemoteDetailUpdateFaultTest,
    ::testing::Values(UpdateFault{"records.resolve_agent", false, false},
                      UpdateFault{"connector_detail_serializer.save", false, false},
                      UpdateFault{"utils.broadcast_message", true, false},
                      UpdateFault{"audit.publish_audit_and_notify", true, true}));

}  // namespace
