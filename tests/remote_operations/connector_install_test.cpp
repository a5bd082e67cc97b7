// The master's half of a connector install on a remote agent: the record written in progress,
// the install_connector request, its audit event, the answers to a busy or installed connector,
// the refusal of an unknown agent and what stays done after each failure.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class RemoteInstallTest : public RemoteConnectorTest {
 protected:
  // Built anew at each call, so an _action or agent that one case puts in does not carry over to
  // the next.
  static Value splunk_request() {
    return {{"name", "splunk"},
            {"version", "2.1.0"},
            {"agent", "agent-9"},
            {"rpm_name", "tarvo-connector-splunk-2.1.0"}};
  }

  // Renders through the host's serializer, so the expectations follow its fields. The record is
  // taken by value because the serializer wants a pointer it may write through, and the caller's
  // copy is const.
  Value rendering_of(host::Connector record) {
    return platform.serializers().connector_detail(&record, std::nullopt, false)->data();
  }
};

// The action decides two things separately: the first word of the audit message and the operation.
// The request to the agent is install_connector in all four cases, for an upgrade too.
TEST_F(RemoteInstallTest, RecordsSendsAndAuditsTheInstallOrUpgradeOfANewConnector) {
  struct Case {
    Value action;  // none: no "_action" key
    const char* first_word;
    Value operation;
  };
  // "Upgrade" with a capital shows that the two fall back differently: the wording becomes
  // "Installing", while the operation is null instead of "Install".
  const Case cases[] = {
      {nullptr, "Installing", "Install"},
      {"install", "Installing", "Install"},
      {"upgrade", "Updating", "Upgrade"},
      {"Upgrade", "Installing", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action.dump());
    // The first round leaves the connector in progress, and a second install over that record
    // would only be answered as busy. Removing it makes each round a new install.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    Value data = splunk_request();
    if (!c.action.is_null()) data["_action"] = c.action;
    const auto request = request_to("/api/integration/connectors/install/");

    const auto answer = remote().connector_install(data, &request);

    const auto record = stored_splunk();
    ASSERT_TRUE(record.has_value());
    // The request has no label, so the record takes the connector's name for it.
    EXPECT_EQ(record->label, "splunk");
    EXPECT_EQ(record->status, "in-progress");
    EXPECT_EQ(record->remote_status, Value({{"status", "in-progress"}}));
    EXPECT_EQ(record->rpm_name, "tarvo-connector-splunk-2.1.0");
    EXPECT_EQ(answer.status, 200);
    // The answer is the rendering alone; the two package keys added below go to the agent and the
    // audit only.
    EXPECT_EQ(answer.body, rendering_of(*record));

    Value payload = rendering_of(*record);
    payload["rpm_name"] = "tarvo-connector-splunk-2.1.0";
    // The request names no rpm_full_name, yet the key is sent with null and not left out.
    payload["rpm_full_name"] = nullptr;
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    expect_request(sent[0], payload, "install_connector", "POST");
    const auto events = audits();
    ASSERT_EQ(events.size(), 1u);
    expect_audit(events[0], payload, c.operation,
                 std::string(c.first_word) + " connector [splunk] version [2.1.0] on agent [nine]",
                 &request);
  }
}

// A busy or installed connector is no error: the status is 200 as for a real install, and only the
// message tells the caller that nothing was started.
TEST_F(RemoteInstallTest, AnswersABusyOrInstalledConnectorAndDoesNothingElse) {
  struct Case {
    const char* state;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"in-progress", 200, "Connector you are trying to install is already in progress"},
      {"deletion-in-progress", 200, "Connector you are trying to install is already in progress"},
      {"finished", 200,
       "Connector you are trying to install is already installed Connector :: splunk v2.1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    // The extra message in the state lets the comparison below notice a remote status that was
    // rewritten, even with the same status word.
    const auto before = add_splunk({{"status", c.state}, {"message", "earlier"}});
    Value data = splunk_request();

    const auto answer = remote().connector_install(data);

    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, Value({{"message", c.message}}));
    EXPECT_EQ(rendering_of(*stored_splunk()), rendering_of(before));
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_TRUE(audits().empty());
  }
}

// Only the three literal states hold an install off: a failed install, an empty remote status or
// a state in other letters is installed again over the same record.
TEST_F(RemoteInstallTest, InstallsAgainOverARecordInAnyOtherState) {
  // The states are compared letter by letter, so "IN-PROGRESS" does not count as busy nor
  // "Finished" as installed. An empty object has no status and holds nothing off either.
  for (const Value& remote_status :
       {Value({{"status", "failed"}, {"message", "rpm not found"}}), Value::object(),
        Value({{"status", "Finished"}}), Value({{"status", "IN-PROGRESS"}})}) {
    SCOPED_TRACE(remote_status.dump());
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    const auto before = add_splunk(remote_status);
    Value data = splunk_request();

    EXPECT_EQ(remote().connector_install(data).status, 200);

    const auto record = stored_splunk();
    // The same id proves that the record was updated in place and not replaced by a second one for
    // the same name, version and agent.
    EXPECT_EQ(record->id, before.id);
    // The remote status is replaced as a whole, so "rpm not found" from the failed attempt is
    // gone.
    EXPECT_EQ(record->remote_status, Value({{"status", "in-progress"}}));
    EXPECT_EQ(record->status, "in-progress");
    EXPECT_EQ(broadcasts().size(), 1u);
  }
}

// SELF_ID is set here, inside the test, and still decides the target: install reads it at each
// call, whereas the health check keeps the value it had at load.
TEST_F(RemoteInstallTest, ARequestWithoutAgentGoesToTheAgentSelfIdNamesAtTheCall) {
  platform.settings().set("SELF_ID", "agent-9");
  Value data = {{"name", "splunk"}, {"version", "2.1.0"}};

  remote().connector_install(data);

  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["target"], "agent-9");
  // A missing rpm_name travels to the agent as null but is stored as an empty string.
  EXPECT_EQ(sent[0].fields["payload"]["rpm_name"], nullptr);
  ASSERT_TRUE(stored_splunk().has_value());
  EXPECT_EQ(stored_splunk()->rpm_name, "");
  EXPECT_EQ(audits().at(0).fields["message"],
            "Installing connector [splunk] version [2.1.0] on agent [nine]");
}

// An unknown agent is an exception and not an answer. The save is checked among the recorded calls
// as well as in the store, so a save that was undone later would also fail the test.
TEST_F(RemoteInstallTest, RefusesAnAgentThatIsNotStoredBeforeSavingSendingOrAuditing) {
  Value data = splunk_request();
  data["agent"] = "agent-gone";

  EXPECT_THROW(remote().connector_install(data), host::Agent::DoesNotExist);

  EXPECT_TRUE(platform.records().connectors_matching("splunk", "2.1.0", "agent-gone").empty());
  EXPECT_TRUE(calls.calls_named("connector_detail_serializer.save").empty());
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(audits().empty());
}

// The field occurrence picks which call of that name fails, counted from 1. This matters for
// constants.get, which one install reads several times.
struct InstallFault {
  const char* call;
  int occurrence;
  bool saved;
  bool sent;
};

class RemoteInstallFaultTest : public RemoteInstallTest,
                               public ::testing::WithParamInterface<InstallFault> {};

TEST_P(RemoteInstallFaultTest, ReachesTheCallerAndWhatWasDoneBeforeItStays) {
  const auto& c = GetParam();
  plan_fault(c.call, c.occurrence, "DataLayerError", "store unavailable");
  Value data = splunk_request();

  EXPECT_THROW(remote().connector_install(data), host::DataLayerError);

  EXPECT_EQ(stored_splunk().has_value(), c.saved);
  if (c.saved) {
    // An install that never went out is failed, so that it can be requested again.
    EXPECT_EQ(stored_splunk()->remote_status,
              c.sent ? Value({{"status", "in-progress"}})
                     : Value({{"status", "failed"}, {"message", "store unavailable"}}));
  }
  EXPECT_EQ(broadcasts().size(), c.sent ? 1u : 0u);
  EXPECT_TRUE(audits().empty());
}

// constants.get is read for REMOTE_STATUS, the action name, then CONNECTOR_AUDIT_OPERATIONS.
INSTANTIATE_TEST_SUITE_P(
    EachHostCall, RemoteInstallFaultTest,
    ::testing::Values(InstallFault{"records.connectors_matching", 1, false, false},
                      InstallFault{"records.first_agent", 1, false, false},
                      InstallFault{"connector_detail_serializer.is_valid", 1, false, false},
                      InstallFault{"connector_detail_serializer.save", 1, false, false},
                      InstallFault{"connector_detail_serializer.data", 1, true, false},
                      InstallFault{"utils.broadcast_message", 1, true, false},
                      InstallFault{"constants.get", 3, true, true},
                      InstallFault{"audit.publish_audit_and_notify", 1, true, true}));

}  // namespace
