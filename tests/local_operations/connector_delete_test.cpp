// The package removal request on this node: refusals, the record marked as being uninstalled,
// what the removal routine receives, and which failures are logged and which reach the caller.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class ConnectorDeleteTest : public PackageRequestTest {
 protected:
  // The keys of extra are laid over a complete request, so a test can blank or swap single fields.
  // Tests that need a key to be missing erase it afterwards or build the data themselves.
  static Value request(Value extra = Value::object()) {
    return with({{"name", "splunk"},
                 {"version", "2.1.0"},
                 {"rpm_name", "tarvo-connector-splunk-2.1.0"},
                 {"agent", "agent-7"}},
                extra);
  }

  // The default is the status of an installed connector, so the later change to
  // deletion-in-progress is visible.
  host::Connector add_splunk(std::string status = "Completed") {
    return PackageRequestTest::add_splunk(std::move(status));
  }

  void expect_removal_ended_failed(const std::string& reason) {
    const auto records = splunk_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, "Failed");
    EXPECT_EQ(records[0].install_result, Value({{"message", reason}}));
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["name"], "uninstall_connector_ack");
    EXPECT_EQ(sent[0].fields["payload"]["status"],
              Value({{"status", "failed"}, {"message", reason}}));
    EXPECT_EQ(sent[0].fields["target"], "agent-7");
  }
};

TEST_F(ConnectorDeleteTest, NoPackageNameIsAcknowledgedAsFailedAndRefused) {
  const std::string message = "Invalid Input :: No connector rpm name was provided";
  struct Case {
    const char* label;
    Value data;
    Value agent;
  };
  // The last value is the agent expected in the acknowledgement: the request's own, or self-agent
  // when the request names none.
  const std::vector<Case> cases{
      {"no rpm_name", {{"name", "splunk"}, {"version", "2.1.0"}, {"agent", "agent-7"}}, "agent-7"},
      {"empty rpm_name", request({{"rpm_name", ""}}), "agent-7"},
      {"rpm_name none", request({{"rpm_name", nullptr}}), "agent-7"},
      // A package name that is not text names no package either.
      {"rpm_name a number", request({{"rpm_name", 5}}), "agent-7"},
      {"rpm_name a list", request({{"rpm_name", Value::array({"tarvo-connector-splunk"})}}),
       "agent-7"},
      {"nothing at all", Value::object(), "self-agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.bus().clear();
    calls.clear();
    // The call changes its argument, so it gets a copy and c.data stays as the reference for what
    // was sent.
    Value data = c.data;
    const auto answer = self().connector_delete(data);

    expect_refused_without_package(answer, c.data, "remove", message, c.agent);
    // The key is taken out of the caller's data even when its value was unusable.
    EXPECT_FALSE(data.contains("rpm_name"));
    // The default agent serves the acknowledgement only.
    EXPECT_EQ(data.contains("agent"), c.data.contains("agent"));
  }
  EXPECT_TRUE(platform.records().all_connectors().empty());
}

TEST_F(ConnectorDeleteTest, RefusesAMissingNameOrVersionThenAPackageThatIsNoConnectors) {
  const std::string no_name = "Invalid Input :: connector name or version was not provided.";
  const std::string not_connector = "Invalid Input :: rpm name provided was not for connector";
  struct Case {
    Value extra;
    std::string message;
  };
  // The last row shows that the package test is case-sensitive: Tarvo-Connector is refused where
  // tarvo-connector is accepted.
  const std::vector<Case> cases{
      {{{"version", ""}}, no_name},
      {{{"name", nullptr}}, no_name},
      // The name test comes first, whatever the package name.
      {{{"name", ""}, {"rpm_name", "openssl-libs"}}, no_name},
      {{{"rpm_name", "openssl-libs"}}, not_connector},
      {{{"rpm_name", "Tarvo-Connector-splunk-2.1.0"}}, not_connector},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    calls.clear();
    Value data = request(c.extra);
    const auto answer = self().connector_delete(data);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, Value({{"message", c.message}}));
    // These refusals come before the record lookup, so a bad request does not reach the records.
    EXPECT_FALSE(called("records.connectors_matching"));
  }
  // Unlike a missing package name, these refusals send no acknowledgement.
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(platform.records().all_connectors().empty());
}

TEST_F(ConnectorDeleteTest, StartsARemovalOnTheRecordMarkedAsBeingUninstalled) {
  struct Case {
    const char* label;
    // Empty when no record is stored before the request.
    std::optional<std::string> stored_status;
    std::string rpm_name;
  };
  const std::vector<Case> cases{
      {"installed", "Completed", "tarvo-connector-splunk-2.1.0"},
      // A removal under way is carried out again.
      {"already being removed", "deletion-in-progress", "tarvo-connector-splunk-2.1.0"},
      // No record: saving creates one from the request data.
      {"no record", std::nullopt, "tarvo-connector-splunk-2.1.0"},
      {"connector package named anywhere", "Completed", "legacy-tarvo-connector-splunk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears away the record of the case before, so the single record found below belongs to this
    // request.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-7");
    std::optional<host::Connector> stored;
    if (c.stored_status) stored = add_splunk(*c.stored_status);
    calls.clear();
    platform.bus().clear();  // the previous case's routine has reported
    Value data = request({{"rpm_name", c.rpm_name}});
    const auto answer = self().connector_delete(data);

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, Value({{"message", "Uninstalling connector splunk version 2.1.0"}}));
    const auto saved = splunk_records();
    // One record is expected whatever the start: an existing one is updated in place, as its
    // unchanged id shows, and a missing one is created.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].status, "deletion-in-progress");
    if (stored) {
      EXPECT_EQ(saved[0].id, stored->id);
    }
    EXPECT_FALSE(data.contains("rpm_name"));
    // The mark is written into the caller's data, from which the record is saved, and it stays
    // there.
    EXPECT_EQ(data["status"], "deletion-in-progress");
    EXPECT_TRUE(broadcasts().empty());

    // At this point the routine has been handed to a thread but has not run, which keeps the
    // answer and the removal apart in the checks.
    EXPECT_FALSE(called("views.install_or_remove_connector"));
    run_background_work();
    const auto routine = calls.calls_named("views.install_or_remove_connector");
    ASSERT_EQ(routine.size(), 1u);
    // The package name travels as an argument of its own, because it was taken out of the data
    // before the save.
    EXPECT_EQ(routine[0].arguments, Value::array({c.rpm_name, saved[0].id, "remove", nullptr}));
  }
}

TEST_F(ConnectorDeleteTest, WithoutAnAgentLooksUpThisNodesConnectorAndSavesNoAgent) {
  Value data = request();
  data.erase("agent");
  ASSERT_TRUE(self().connector_delete(data).has_value());
  // The node's own id fills in for the missing agent in the lookup but is not written into the
  // data, so the serializer below sees no agent either.
  EXPECT_EQ(calls.calls_named("records.connectors_matching").at(0).arguments,
            Value::array({"splunk", "2.1.0", "self-agent"}));
  const auto serializer = calls.calls_named("serializers.connector_detail").at(0);
  EXPECT_FALSE(serializer.arguments.at(1).contains("agent"));
  EXPECT_FALSE(data.contains("agent"));
}

TEST_F(ConnectorDeleteTest, AHostWithoutTheUninstallStateSavesNone) {
  Value states = platform.constants().get("REMOTE_STATUS");
  // One state is erased from a copy of the table, which is then set again, so the other states
  // stay available.
  states.erase("uninstall_in_progress");
  platform.constants().set("REMOTE_STATUS", states);
  add_splunk();
  Value data = request();
  ASSERT_TRUE(self().connector_delete(data).has_value());
  // The missing state becomes null and not an error, and the request is still answered.
  EXPECT_EQ(data["status"], nullptr);
}

TEST_F(ConnectorDeleteTest, RejectedDataIsLogged) {
  struct Case {
    Value extra;
    std::string error_start;
  };
  const std::vector<Case> cases{
      {{{"active", "maybe"}}, "Error while uninstalling the connector rpm Error :: active: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    calls.clear();
    Value data = request(c.extra);
    // Data that fails validation gets no answer at all, in contrast to the refusals above.
    EXPECT_FALSE(self().connector_delete(data).has_value());
    const auto errors = logged("error");
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 tests for a prefix; the rest of the text comes from the
    // validation and is left open.
    EXPECT_EQ(errors[0].rfind(c.error_start, 0), 0u) << errors[0];
    EXPECT_FALSE(called("threads.start"));
  }
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(splunk_records().empty());
}

struct GuardedFault {
  const char* call;
  bool record_saved;  // the record was marked as being uninstalled before the fault
};

class ConnectorDeleteFaultTest : public ConnectorDeleteTest,
                                 public ::testing::WithParamInterface<GuardedFault> {};

TEST_P(ConnectorDeleteFaultTest, IsLoggedAndAnswersNothing) {
  add_splunk();
  plan_fault(GetParam().call, 1, "ConnectorError", "the host failed");
  Value data = request();
  EXPECT_FALSE(self().connector_delete(data).has_value());
  EXPECT_EQ(logged("error"),
            (std::vector<std::string>{
                "Error while uninstalling the connector rpm Error :: the host failed"}));
  if (!GetParam().record_saved) {
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_EQ(splunk_records().at(0).status, "Completed");
    return;
  }
  // A removal that never ran is ended: failed here, and the master hears of it.
  expect_removal_ended_failed("the host failed");
}

// The save sets the mark, so a failure at or before it leaves Completed. A failed thread start
// leaves deletion-in-progress with no routine running; a later request accepts such a record, as
// the removal cases above show.
INSTANTIATE_TEST_SUITE_P(GuardedSteps, ConnectorDeleteFaultTest,
                         ::testing::Values(GuardedFault{"records.connectors_matching", false},
                                           GuardedFault{"constants.get", false},
                                           GuardedFault{"connector_detail_serializer.save", false},
                                           GuardedFault{"threads.start", true}));

// A removal whose routine the host cannot supply, or whose routine raises on its thread: the
// record does not stay "deletion-in-progress" with the master waiting.
TEST_F(ConnectorDeleteTest, ARemovalThatCannotStartOrRaisesEndsFailedAndIsAcknowledged) {
  {
    SCOPED_TRACE("no routine");
    add_splunk();
    host::Host without_views = recording.host();
    without_views.views = nullptr;
    const integrations::connectors::ConnectorsModule bare(without_views);
    Value data = request();
    EXPECT_FALSE(integrations::connectors::SelfOperations(bare).connector_delete(data).has_value());
    EXPECT_FALSE(called("threads.start"));
    expect_removal_ended_failed("the host supplies no install_or_remove_connector");
  }
  platform.records().delete_connector(splunk_records().at(0).id);
  platform.bus().clear();
  calls.clear();
  {
    SCOPED_TRACE("a routine that raises");
    add_splunk();
    plan_fault("views.install_or_remove_connector", 1, "Error", "yum crashed");
    Value data = request();
    ASSERT_TRUE(self().connector_delete(data).has_value());
    EXPECT_NO_THROW(run_background_work());
    EXPECT_EQ(logged("error"),
              (std::vector<std::string>{
                  "Error while uninstalling the connector rpm Error :: yum crashed"}));
    expect_removal_ended_failed("yum crashed");
  }
}

TEST_F(ConnectorDeleteTest, FailuresBeforeTheGuardedStepsReachTheCaller) {
  {
    SCOPED_TRACE("no agent and no SELF_ID");
    // With no agent in the data, SELF_ID is needed as the default, and it is read before the
    // guard.
    platform.settings().erase("SELF_ID");
    Value data = request();
    data.erase("agent");
    EXPECT_THROW(self().connector_delete(data), host::MissingNameError);
  }
  {
    SCOPED_TRACE("the refusal's acknowledgement fails");
    plan_fault("utils.broadcast_message", 1, "ConnectorError", "bus down");
    Value data = request();
    // The missing package name is the refusal that sends an acknowledgement, so the planned
    // failure has something to hit.
    data.erase("rpm_name");
    EXPECT_THROW(self().connector_delete(data), host::ConnectorError);
  }
  // Neither failure passed through the handler that logs.
  EXPECT_TRUE(logged("error").empty());
}

}  // namespace
