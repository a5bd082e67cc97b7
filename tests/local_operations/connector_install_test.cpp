// The connector install on this node: refusals and their acknowledgements, the record saved
// before the background install starts, what the install routine receives, and which failures
// are logged and which reach the caller.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::ConnectorsModule;
using integrations::connectors::SelfOperations;

class ConnectorInstallTest : public PackageRequestTest {
 protected:
  // A complete, valid request. Keys in extra replace the defaults and the others stay, so
  // {{"version", ""}} spoils the version alone. A null in extra is kept as a null value; to leave
  // a key out, a test erases it afterwards.
  static Value request(Value extra = Value::object()) {
    return with({{"rpm_name", "tarvo-connector-splunk-2.1.0"},
                 {"rpm_full_name", "tarvo-connector-splunk-2.1.0-1.x86_64"},
                 {"name", "splunk"},
                 {"version", "2.1.0"},
                 {"agent", "agent-7"}},
                extra);
  }

  // The record of an install whose background work never reported is failed with `reason`, and
  // the master is told so.
  void expect_install_ended_failed(const std::string& reason) {
    const auto records = splunk_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].status, "Failed");
    EXPECT_EQ(records[0].install_result, Value({{"message", reason}}));
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["name"], "install_connector_ack");
    EXPECT_EQ(sent[0].fields["payload"]["status"],
              Value({{"status", "failed"}, {"message", reason}}));
    EXPECT_EQ(sent[0].fields["target"], "agent-7");
  }

  // Being a member of the derived fixture, it is built after the platform it takes and destroyed
  // before it.
  TemporaryConnectorsRoot connectors{platform};
};

TEST_F(ConnectorInstallTest, NoPackageNameIsAcknowledgedAsFailedAndRefused) {
  const std::string message =
      "Invalid Input :: No connector rpm name or rpm_full_name was provided";
  struct Case {
    const char* label;
    Value data;
    Value agent;
  };
  // Absent, empty and null package names all count as not provided. The last case also lacks an
  // agent, so the acknowledgement falls back to "self-agent".
  const std::vector<Case> cases{
      {"no package keys",
       {{"name", "splunk"}, {"version", "2.1.0"}, {"agent", "agent-7"}},
       "agent-7"},
      {"both empty", request({{"rpm_name", ""}, {"rpm_full_name", ""}}), "agent-7"},
      {"both none", request({{"rpm_name", nullptr}, {"rpm_full_name", nullptr}}), "agent-7"},
      // The package test comes first: a missing name and version change nothing.
      {"no name, version or agent", Value::object(), "self-agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.bus().clear();
    calls.clear();
    // connector_install edits its argument, so it gets a copy and c.data stays as sent for the
    // comparison below.
    Value data = c.data;
    const auto answer = self().connector_install(data);

    expect_refused_without_package(answer, c.data, "install", message, c.agent);
    // Even a refused request has lost its package key and gained an agent: both edits come before
    // the refusal.
    EXPECT_FALSE(data.contains("rpm_name"));
    EXPECT_EQ(data["agent"], c.agent);
  }
  EXPECT_TRUE(platform.records().all_connectors().empty());
}

TEST_F(ConnectorInstallTest, AMissingNameOrVersionIsRefusedWithoutAcknowledgement) {
  // An empty string and a null are both treated as missing, and one bad value of the two is enough
  // for the refusal.
  for (const Value& extra : {Value({{"version", ""}}), Value({{"name", nullptr}}),
                             Value({{"version", nullptr}, {"name", ""}})}) {
    SCOPED_TRACE(extra.dump());
    calls.clear();
    Value data = request(extra);
    const auto answer = self().connector_install(data);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body,
              Value({{"message", "Invalid Input :: connector name or version was not provided."}}));
    // The refusal comes before the look-up of existing records, so no record can influence it.
    EXPECT_FALSE(called("records.connectors_matching"));
  }
  // Unlike a missing package name, this refusal is told to the caller alone; nothing goes out on
  // the bus.
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_TRUE(platform.records().all_connectors().empty());
}

TEST_F(ConnectorInstallTest, AnInstallUnderWayOrDoneIsRefusedAndAcknowledged) {
  struct Case {
    std::string status;
    std::string message;
    Value state;
  };
  const std::vector<Case> cases{
      {.status = "In-Progress",
       .message =
           "Connector you are trying to install is already in progress state Connector :: splunk "
           "v2.1.0",
       .state = "failed"},
      {.status = "Completed",
       .message =
           "Connector you are trying to install is already installed Connector :: splunk v2.1.0",
       .state = "finished"},
  };
  // An installed connector's acknowledgement carries its "info.json".
  const fs::path folder = platform.utils().get_connector_path("splunk", "2.1.0");
  fs::create_directories(folder);
  std::ofstream(folder / "info.json") << R"({"name": "splunk"})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-7");
    platform.bus().clear();
    const auto connector = add_splunk(c.status);
    Value data = request();
    const auto answer = self().connector_install(data);

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, Value({{"message", c.message}}));
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["name"], "install_connector_ack");
    EXPECT_EQ(sent[0].fields["payload"]["status"]["status"], c.state);
    EXPECT_EQ(sent[0].fields["target"], "agent-7");
    EXPECT_EQ(splunk_records().at(0).status, c.status);
    EXPECT_EQ(splunk_records().at(0).id, connector.id);
    EXPECT_FALSE(called("threads.start"));
    EXPECT_FALSE(data.contains("status"));
  }
}

TEST_F(ConnectorInstallTest, AnyOtherStatusStartsAnInstallOnASavedRecord) {
  struct Case {
    const char* label;
    std::optional<std::string> stored_status;
  };
  const std::vector<Case> cases{
      {.label = "no record", .stored_status = std::nullopt},
      {.label = "lower-case in-progress is no duplicate", .stored_status = "in-progress"},
      {.label = "a removal under way", .stored_status = "deletion-in-progress"},
      {.label = "a failed install", .stored_status = "Failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-7");
    platform.bus().clear();
    std::optional<host::Connector> stored;
    if (c.stored_status) stored = add_splunk(*c.stored_status);
    calls.clear();
    Value data = request();
    const auto answer = self().connector_install(data);

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, Value({{"message", "Installing connector splunk version 2.1.0"}}));
    const auto saved = splunk_records();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].status, "In-Progress");
    if (stored) {
      EXPECT_EQ(saved[0].id, stored->id);
    }
    EXPECT_FALSE(data.contains("rpm_name"));
    EXPECT_EQ(data["status"], "In-Progress");
    EXPECT_EQ(data["agent"], "agent-7");
    EXPECT_TRUE(broadcasts().empty());

    // The routine runs on its own thread, after the answer.
    ASSERT_EQ(calls.calls_named("threads.start").size(), 1u);
    EXPECT_FALSE(called("views.install_or_remove_connector"));
    run_background_work();
    const auto routine = calls.calls_named("views.install_or_remove_connector");
    ASSERT_EQ(routine.size(), 1u);
    EXPECT_EQ(routine[0].arguments,
              Value::array({"tarvo-connector-splunk-2.1.0", saved[0].id, "install",
                            "tarvo-connector-splunk-2.1.0-1.x86_64"}));
  }
}

TEST_F(ConnectorInstallTest, AFullPackageNameAloneIsEnoughAndTheRoutineGetsNoShortName) {
  Value data = request();
  data.erase("rpm_name");
  const auto answer = self().connector_install(data);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  run_background_work();
  const auto routine = calls.calls_named("views.install_or_remove_connector");
  ASSERT_EQ(routine.size(), 1u);
  // The absent short name reaches the routine as an empty string, not as null, and keeps its
  // position, so the full name is still the fourth argument.
  EXPECT_EQ(routine[0].arguments[0], "");
  EXPECT_EQ(routine[0].arguments[3], "tarvo-connector-splunk-2.1.0-1.x86_64");
}

TEST_F(ConnectorInstallTest, WithoutAnAgentTheNodesOwnIsUsedForLookUpAndRecord) {
  Value data = request();
  data.erase("agent");
  platform.settings().set("SELF_ID", "agent-7");  // read at the call, not at load
  ASSERT_TRUE(self().connector_install(data).has_value());
  // The look-up and the saved record must use the same agent. If they differed, a repeated request
  // would miss the record and start a second install.
  EXPECT_EQ(calls.calls_named("records.connectors_matching").at(0).arguments,
            Value::array({"splunk", "2.1.0", "agent-7"}));
  EXPECT_EQ(data["agent"], "agent-7");
  EXPECT_EQ(splunk_records().at(0).agent, "agent-7");
}

TEST_F(ConnectorInstallTest, RejectedDataIsLoggedAndAnswersNothing) {
  // "maybe" is no acceptable value for "active", so the data is rejected while the record is being
  // prepared, after the name, version and duplicate checks have passed.
  Value data = request({{"active", "maybe"}});
  const auto answer = self().connector_install(data);
  EXPECT_FALSE(answer.has_value());
  const auto errors = logged("error");
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 can match at the very start alone, so this tests for a prefix. The rest
  // of the message is held just to naming the rejected field.
  EXPECT_EQ(errors[0].rfind("Error while installing the connector rpm Error :: ", 0), 0u)
      << errors[0];
  EXPECT_NE(errors[0].find("active"), std::string::npos) << errors[0];
  EXPECT_FALSE(data.contains("rpm_name"));
  // The status was written into data before the rejection and stays there, although no record was
  // saved.
  EXPECT_EQ(data["status"], "In-Progress");
  EXPECT_TRUE(broadcasts().empty());
  EXPECT_FALSE(called("threads.start"));
  EXPECT_TRUE(splunk_records().empty());
}

// One step of the install at which the host raises an error. The stored status steers the install
// to that step, and record_saved says whether the record was written before the fault, which
// decides if there is an install to end as failed.
struct GuardedFault {
  const char* call;
  const char* stored_status;  // null: no record
  bool record_saved;
};

class ConnectorInstallFaultTest : public ConnectorInstallTest,
                                  public ::testing::WithParamInterface<GuardedFault> {};

TEST_P(ConnectorInstallFaultTest, IsLoggedAndAnswersNothing) {
  const auto& c = GetParam();
  // Stored before the fault is planned, so that this preparation cannot set it off.
  if (c.stored_status) add_splunk(c.stored_status);
  plan_fault(c.call, 1, "ConnectorError", "the host failed");
  Value data = request();
  EXPECT_FALSE(self().connector_install(data).has_value());
  EXPECT_EQ(logged("error"),
            (std::vector<std::string>{
                "Error while installing the connector rpm Error :: the host failed"}));
  // With a record saved, the failure has to be written to it and sent to the master, or the record
  // would stay "In-Progress" and block later installs. Without one, nothing is broadcast.
  if (c.record_saved) {
    expect_install_ended_failed("the host failed");
  } else {
    EXPECT_TRUE(broadcasts().empty());
    if (!c.stored_status) {
      EXPECT_TRUE(splunk_records().empty());
    }
  }
}

// The broadcast row needs a stored "In-Progress" record, because that step is reached by refusing
// a duplicate. The other rows start without a record and so run on towards a new install.
INSTANTIATE_TEST_SUITE_P(
    GuardedSteps, ConnectorInstallFaultTest,
    ::testing::Values(GuardedFault{"records.connectors_matching", nullptr, false},
                      GuardedFault{"utils.broadcast_message", "In-Progress", false},
                      GuardedFault{"connector_detail_serializer.save", nullptr, false},
                      GuardedFault{"records.in_transaction", nullptr, false},
                      // Saved before the thread that never started: the install is ended.
                      GuardedFault{"threads.start", nullptr, true}));

TEST_F(ConnectorInstallTest, ARoutineTheHostCannotSupplyIsLoggedAndAnswersNothing) {
  // The host is copied and only the copy loses its views. The module is built on that copy, since
  // self() would still reach the complete host.
  host::Host without_views = recording.host();
  without_views.views = nullptr;
  const ConnectorsModule bare(without_views);
  Value data = request();
  EXPECT_FALSE(SelfOperations(bare).connector_install(data).has_value());
  EXPECT_EQ(logged("error"),
            (std::vector<std::string>{"Error while installing the connector rpm Error :: the host "
                                      "supplies no install_or_remove_connector"}));
  // The missing routine is noticed before a thread starts but after the record is saved, so the
  // record still has to be ended as failed.
  EXPECT_FALSE(called("threads.start"));
  expect_install_ended_failed("the host supplies no install_or_remove_connector");
}

// The caller already has its answer when the routine raises, so the log, the record and the
// acknowledgement are the places left to report the failure. The exception itself must not leave
// the background work.
TEST_F(ConnectorInstallTest, ARoutineThatRaisesAnywayIsLoggedOnItsThread) {
  plan_fault("views.install_or_remove_connector", 1, "Error", "yum crashed");
  Value data = request();
  ASSERT_TRUE(self().connector_install(data).has_value());
  EXPECT_NO_THROW(run_background_work());
  EXPECT_EQ(
      logged("error"),
      (std::vector<std::string>{"Error while installing the connector rpm Error :: yum crashed"}));
  expect_install_ended_failed("yum crashed");
}

TEST_F(ConnectorInstallTest, AConnectorWhoseFolderWouldLieOutsideTheRootIsRefusedBeforeAnything) {
  const std::string message = "connector name or version would lead outside the connectors root";
  struct Case {
    Value name;
    Value version;
  };
  // Name and version are each tested with the other one valid. "splunk/sub" contains no "..", so a
  // separator alone is enough for the refusal, and ".." is refused as a whole name too.
  for (const auto& c : {Case{"../../etc", "2.1.0"}, Case{"splunk", "../2.1.0"},
                        Case{"splunk/sub", "2.1.0"}, Case{"..", "x"}}) {
    SCOPED_TRACE(c.name.dump() + " " + c.version.dump());
    platform.bus().clear();
    calls.clear();
    Value data = request({{"name", c.name}, {"version", c.version}});
    const auto answer = self().connector_install(data);

    // Unlike a missing name or version, this refusal is also acknowledged to the agent's side, in
    // the same form as a missing package name.
    expect_refused_without_package(answer, data, "install", message, "agent-7");
    EXPECT_FALSE(called("threads.start"));
  }
  EXPECT_TRUE(platform.records().all_connectors().empty());
}

TEST_F(ConnectorInstallTest, FailuresBeforeTheGuardedStepsReachTheCaller) {
  {
    SCOPED_TRACE("request data that is no mapping");
    // An array has no keys to read the request from. The exception's type is left open; what
    // matters is that it is not swallowed.
    Value data = Value::array({"tarvo-connector-splunk-2.1.0"});
    EXPECT_ANY_THROW(self().connector_install(data));
  }
  {
    SCOPED_TRACE("no agent and no SELF_ID");
    // The setting stays erased for the rest of this test, so the block after this one has to name
    // its agent.
    platform.settings().erase("SELF_ID");
    Value data = request();
    data.erase("agent");
    EXPECT_THROW(self().connector_install(data), host::MissingNameError);
  }
  {
    SCOPED_TRACE("the refusal's acknowledgement fails");
    // Without a package name the install goes straight to the acknowledgement, where the fault
    // waits. This exception reaches the caller, whereas the same fault while refusing a duplicate
    // is logged and answers nothing.
    plan_fault("utils.broadcast_message", 1, "ConnectorError", "bus down");
    Value data = {{"name", "splunk"}, {"version", "2.1.0"}, {"agent", "agent-7"}};
    EXPECT_THROW(self().connector_install(data), host::ConnectorError);
  }
  // None of the three failures is logged as well: the exception is the caller's sole report of
  // them.
  EXPECT_TRUE(logged("error").empty());
}

}  // namespace
