// The master's half of a connector uninstall on a remote agent: the record marked
// uninstall_in_progress whatever its state, the uninstall_connector request and its audit event,
// the answer without a body, and what stays done after each failure.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::DetailDeleteOptions;

class RemoteUninstallTest : public RemoteConnectorTest {};

// The starting states include a finished install, a failed one, an uninstall already under way and
// no status at all. None of them blocks the request or changes its outcome.
TEST_F(RemoteUninstallTest, MarksSendsAndAuditsTheUninstallInAnyState) {
  struct Case {
    Value remote_status;
    Value remove_rpm;
  };
  const Case cases[] = {
      {{{"status", "finished"}, {"message", "installed"}}, true},
      {{{"status", "in-progress"}}, false},
      {{{"status", "failed"}, {"message", "no rpm"}}, nullptr},
      {{{"status", "deletion-in-progress"}}, true},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote_status.dump() + " " + c.remove_rpm.dump());
    // The checks below expect exactly one message and look the record up again, so the connector
    // and messages of the previous case have to go first.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    auto instance = add_splunk(c.remote_status);
    const auto request = request_to("/api/integration/connectors/splunk/");
    DetailDeleteOptions kwargs;
    // The options hold a pointer, so the request has to outlive the call.
    kwargs.request = &request;

    const auto answer = remote().connector_detail_delete(instance, c.remove_rpm, kwargs);

    EXPECT_EQ(answer.status, 204);
    EXPECT_FALSE(answer.body.has_value());
    const auto stored = stored_splunk();
    ASSERT_TRUE(stored.has_value());
    // The status is replaced as a whole, not merged: the "installed" and "no rpm" messages of the
    // starting states are gone.
    EXPECT_EQ(stored->remote_status, Value({{"status", "deletion-in-progress"}}));
    EXPECT_EQ(stored->status, "Completed");
    // The caller's own record is updated along with the stored one.
    EXPECT_EQ(instance.remote_status, stored->remote_status);
    Value payload = Value::object();
    payload["connector_name"] = "splunk";
    payload["connector_version"] = "2.1.0";
    payload["agent_id"] = "agent-9";
    // Passed on as given: a null stays null in the request and is not turned into false.
    payload["remove_rpm"] = c.remove_rpm;
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    expect_request(sent[0], payload, "uninstall_connector", "DELETE");
    const auto events = audits();
    ASSERT_EQ(events.size(), 1u);
    expect_audit(events[0], payload, "Delete",
                 "Uninstalling  connector [splunk] version [2.1.0] on agent [nine]", &request);
  }
}

TEST_F(RemoteUninstallTest, WithoutTheKeywordRequestTheAuditEventCarriesNone) {
  auto instance = add_splunk({{"status", "finished"}});

  remote().connector_detail_delete(instance, false);

  const auto events = audits();
  ASSERT_EQ(events.size(), 1u);
  // The audit call still receives a request argument, but its value is null.
  EXPECT_EQ(events[0].fields["request_passed"], true);
  EXPECT_EQ(events[0].fields["request"], nullptr);
}

// The host's record was read before an acknowledgement deleted the connector: marking it must
// not bring the connector back.
TEST_F(RemoteUninstallTest, AConnectorDeletedSinceItWasReadStaysDeletedAndNothingIsSent) {
  auto instance = add_splunk({{"status", "finished"}});
  platform.records().delete_connector(instance.id);

  // Marking the record comes before sending, so the failed update ends the call with nothing
  // announced to the agent.
  EXPECT_THROW(remote().connector_detail_delete(instance, false), host::Connector::DoesNotExist);

  EXPECT_FALSE(stored_splunk().has_value());
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(audits().empty());
}

// One host call that fails, with the effects expected to remain afterwards: marked for the stored
// status, sent for the message on the bus.
struct UninstallFault {
  const char* call;
  bool marked;
  bool sent;
};

class RemoteUninstallFaultTest : public RemoteUninstallTest,
                                 public ::testing::WithParamInterface<UninstallFault> {};

TEST_P(RemoteUninstallFaultTest, ReachesTheCallerAndWhatWasDoneBeforeItStays) {
  const auto& c = GetParam();
  auto instance = add_splunk({{"status", "finished"}});
  plan_fault(c.call, 1, "ConnectorError", "host failure");

  EXPECT_THROW(remote().connector_detail_delete(instance, true), host::ConnectorError);

  // Nothing is rolled back. A failed send leaves the connector in deletion-in-progress although
  // the agent was never told.
  EXPECT_EQ(stored_splunk()->remote_status, c.marked ? Value({{"status", "deletion-in-progress"}})
                                                     : Value({{"status", "finished"}}));
  EXPECT_EQ(broadcasts().size(), c.sent ? 1u : 0u);
  // Holds in all cases because the audit event is the last step, and here it either is not reached
  // or is itself the call that fails.
  EXPECT_TRUE(audits().empty());
}

// Listed in the order the operation makes the calls: resolve the agent, mark the record, send the
// request, publish the audit event. The flags follow from that order, so moving a step in the
// operation changes them. A failing broadcast, for example, comes after the mark and before
// anything is sent, giving true and false.
INSTANTIATE_TEST_SUITE_P(
    EachHostCall, RemoteUninstallFaultTest,
    ::testing::Values(UninstallFault{"records.resolve_agent", false, false},
                      UninstallFault{"records.update_connector_remote_status", false, false},
                      UninstallFault{"utils.broadcast_message", true, false},
                      UninstallFault{"audit.publish_audit_and_notify", true, true}));

}  // namespace
