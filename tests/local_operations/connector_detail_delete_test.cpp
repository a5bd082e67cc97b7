// The connector deletion on this node: the full deletion with its steps in order, the refusal of
// a reserved connector, the hand-over to the package removal request, a deletion that reached
// this node from another cluster node, the failures each step absorbs, and the failure path.
// Connector folders are real folders under a temporary connectors root.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::DetailDeleteOptions;
using integrations::test_host::RecordingHost;

// The platform's REST interface: accepts every request. Failures are planned on the recording
// host in front of it.
class PlatformStandIn final : public host::RestClient {
 public:
  // The answer is the same for all arguments. It appears again in the logged result of the cluster
  // command, which a test compares in full.
  Value make_request(const Value&, const std::string&, const Value&) override {
    return {{"accepted", true}};
  }
};

// A playbook-collection request as recorded: target, verb, key.
Value delete_of(const Value& target) { return Value::array({target, "DELETE", "appliance-key"}); }

// One package belongs to the connector and one does not, so the package test has to find the right
// name and not merely some output.
const char* const kListing = "Name        : tarvo-connector-splunk-2.1.0\nName        : openssl\n";

class ConnectorDetailDeleteTest : public LifecycleTest {
 protected:
  void SetUp() override {
    host::Host inner = platform.host();
    inner.rest = &rest_stand_in;
    with_rest = std::make_unique<RecordingHost>(inner, calls);
    node.load_module(with_rest->host());

    platform.settings().set("APPLIANCE_PUBLIC_KEY", "appliance-key");
    // By default the connector's package counts as installed; tests of the opposite replace this
    // answer.
    commands->answer({"rpm", "-qia"}, {kListing, "", 0});

    host::Connector record;
    record.name = "splunk";
    record.version = "2.1.0";
    record.agent = "agent-7";
    record.status = "Completed";
    // With false, a plain deletion starts no package removal; tests that want that thread set it
    // to true.
    record.metadata = {{"rpm_installed", false}};
    record.config_schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
    // An item with an image, one without and one with an empty image. Deleting them takes four
    // requests, three for the items and one for /api/3/images/a, because a missing or empty image
    // is skipped.
    record.playbook_collections = {
        {{"@id", "/api/3/solutionpacks/a"}, {"image", "/api/3/images/a"}},
        {{"@id", "/api/3/solutionpacks/b"}},
        {{"@id", "/api/3/solutionpacks/c"}, {"image", ""}},
    };
    connector = add_connector(record);
    add_main_configuration(connector);
    // The annotation step needs an operation that refers to the connector. Without this row it
    // ends in a warning, which would disturb the exact log checks.
    host::Operation operation;
    operation.connector = connector.id;
    operation.operation = "op-1";
    platform.records().save_operation(operation);

    folder = platform.utils().get_connector_path("splunk", "2.1.0");
    // The nested folder and the file below make the tree non-empty, so its removal has to be
    // recursive.
    fs::create_directories(folder / "actions");
    std::ofstream(folder / "info.json") << "{}";
    // Drops what the seeding recorded, so exact call lists and positions begin with the call under
    // test.
    calls.clear();
  }
  void TearDown() override {
    node.load_module(recording.host());  // with_rest goes before the node
  }

  // A second connector like the seeded one, under another name and version and without playbook
  // collections.
  host::Connector add_variant(std::string name, std::string version) {
    auto record = connector;
    // An id of 0 marks the record as new, so the seeded row is not overwritten.
    record.id = 0;
    record.name = std::move(name);
    record.version = std::move(version);
    record.playbook_collections = Value::array();
    return add_connector(record);
  }

  std::optional<host::Response> delete_splunk(const Value& remove_rpm,
                                              const DetailDeleteOptions& kwargs = {}) {
    // The call works on a copy, which keeps the fixture's record as it was for the checks that
    // follow.
    auto instance = connector;
    return self().connector_detail_delete(instance, remove_rpm, kwargs);
  }

  // This lookup returns a list, so a deleted record shows as an empty one and needs no exception
  // handling.
  bool still_stored() { return !platform.records().connectors_with_id(connector.id).empty(); }

  std::vector<Value> rest_calls() {
    std::vector<Value> arguments;
    for (const auto& call : calls.calls_named("rest.make_request")) {
      arguments.push_back(call.arguments);
    }
    return arguments;
  }

  // Names appear in the order of starting. A thread is listed as soon as it is started, even
  // though its work waits for run_background_work.
  std::vector<std::string> threads_started() {
    std::vector<std::string> names;
    for (const auto& call : calls.calls_named("threads.start")) {
      names.push_back(call.arguments.at(0).get<std::string>());
    }
    return names;
  }

  // The position of the first recorded call named `name`, or -1.
  long position_of(const std::string& name) {
    const auto names = call_names();
    const auto found = std::find(names.begin(), names.end(), name);
    // With -1 for a call that was not made, a test can write absence as less than 0 and presence
    // as at least 0.
    return found == names.end() ? -1 : static_cast<long>(found - names.begin());
  }

  Value acknowledgement(bool success) {
    // The keys are added one by one in the order the sent text must have, because the payloads are
    // compared as dumps.
    Value expected = Value::object();
    expected["name"] = "splunk";
    expected["version"] = "2.1.0";
    expected["agent"] = "agent-7";
    expected["_status"] = success;
    expected["status"] =
        success ? Value({{"status", "finished"}, {"message", "connector delete successful"}})
                : Value({{"status", "failure"}, {"message", "connector delete failed"}});
    return expected;
  }

  void expect_acknowledged(bool success) {
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["payload"], acknowledgement(success));
    EXPECT_EQ(sent[0].fields["name"], "uninstall_connector_ack");
    EXPECT_EQ(sent[0].fields["method"], "receiveRemoteConnectorInstructionRequest");
    EXPECT_EQ(sent[0].fields["verb"], "GET");
    EXPECT_EQ(sent[0].fields["target"], "agent-7");
  }

  // Gathers what a failed deletion leaves: a 400 with the given text, one logged exception and the
  // failure acknowledgement. It says nothing about the record, which may be gone by then.
  void expect_failure(const std::optional<host::Response>& answer, const std::string& text) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, Value({{"message", text}}));
    EXPECT_EQ(logged("exception"), std::vector<std::string>{"Destroy:"});
    expect_acknowledged(false);
  }

  PlatformStandIn rest_stand_in;
  std::unique_ptr<RecordingHost> with_rest;
  // Constructed with the fixture and so in place before SetUp asks for the connector's path.
  TemporaryConnectorsRoot connectors{platform};
  fs::path folder;
  host::Connector connector;
};

TEST_F(ConnectorDetailDeleteTest, AFullDeletionRemovesEverythingInOrderAndAcknowledges) {
  const auto answer = delete_splunk(false);

  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 204);
  EXPECT_FALSE(answer->body.has_value());
  EXPECT_FALSE(fs::exists(folder));
  // The directory that holds the connector folders has to survive; just the connector's own folder
  // goes.
  EXPECT_TRUE(fs::exists(connectors.root / "connectors"));
  EXPECT_FALSE(still_stored());
  // The items are requested first, in their order, and the images follow in a second pass.
  EXPECT_EQ(
      rest_calls(),
      (std::vector<Value>{delete_of("/api/3/solutionpacks/a"), delete_of("/api/3/solutionpacks/b"),
                          delete_of("/api/3/solutionpacks/c"), delete_of("/api/3/images/a")}));
  EXPECT_EQ(calls.calls_named("annotations.remove_connector_from_annotation").at(0).arguments,
            Value::array({connector.id, "op-1"}));
  // The hook receives the configurations as a mapping keyed by config_id, with the id and the name
  // added to the stored values.
  EXPECT_EQ(
      calls.calls_named("utils.on_connector_delete").at(0).arguments,
      Value::array({"splunk",
                    "2.1.0",
                    {{"c-1", {{"password", "s3cret"}, {"config_id", "c-1"}, {"name", "main"}}}}}));
  EXPECT_EQ(
      logged("info"),
      (std::vector<std::string>{"is_rpm_command False, propagated: False, cluster_command None"}));
  expect_acknowledged(true);
  EXPECT_TRUE(threads_started().empty());
  // The hook runs before anything is removed; the folder goes before the record.
  EXPECT_LT(position_of("utils.on_connector_delete"), position_of("rest.make_request"));
  // Neighbouring checks share a step, so together they fix one order: hook, playbook requests,
  // folder, record.
  EXPECT_LT(position_of("rest.make_request"), position_of("files.remove_tree"));
  EXPECT_LT(position_of("files.remove_tree"), position_of("records.delete_connector"));
}

TEST_F(ConnectorDetailDeleteTest, AnInstalledPackageIsRemovedAndTheClusterToldAfterTheRecord) {
  connector.metadata = {{"rpm_installed", true}};
  platform.records().save_connector(connector);
  // The third item is passed on unchanged as the command of the cluster request. The two false
  // flags say that no package command started this deletion and that it did not come from another
  // node.
  platform.utils().set_cluster_decision(Value::array({false, false, {{"nodes", "all"}}}));
  const auto answer = delete_splunk(false);

  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 204);
  EXPECT_EQ(rest_calls().back(),
            Value::array({"/api/auth/clustercommand/",
                          "POST",
                          {{"commandId", "connector-remove"}, {"command", {{"nodes", "all"}}}}}));
  EXPECT_EQ(logged("info").back(), R"(result for publish of connector command: {"accepted":true})");
  EXPECT_EQ(threads_started(), std::vector<std::string>{"connector-rpm-remove"});
  // The thread that removes the package is started once the record has gone.
  EXPECT_LT(position_of("records.delete_connector"), position_of("threads.start"));
  expect_acknowledged(true);
  run_background_work();
  // The package name is built from the connector's name and version: splunk and 2.1.0 give
  // tarvo-connector-splunk-2.1.0.
  EXPECT_EQ(commands->commands_run().back(),
            (std::vector<std::string>{"sudo", "/bin/yum", "remove", "tarvo-connector-splunk-2.1.0",
                                      "-y"}));
}

TEST_F(ConnectorDetailDeleteTest, AReservedConnectorIsRefusedUnlessTheCallerInsists) {
  connector.system = true;
  struct Case {
    const char* label;
    std::optional<Value> system_delete;
    bool deleted;
  };
  const std::vector<Case> cases{
      {.label = "not passed", .system_delete = std::nullopt, .deleted = false},
      {.label = "passed as false", .system_delete = false, .deleted = false},
      {.label = "passed as none", .system_delete = nullptr, .deleted = false},
      {.label = "passed as true", .system_delete = true, .deleted = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    calls.clear();
    const auto answer = delete_splunk(true, {c.system_delete, std::nullopt});
    ASSERT_TRUE(answer.has_value());
    // The package test runs before the refusal.
    EXPECT_EQ(commands->commands_run().back(), (std::vector<std::string>{"rpm", "-qia"}));
    if (c.deleted) {
      // No longer refused: the package is installed, so the job is handed over.
      EXPECT_EQ(answer->status, 200);
      continue;
    }
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, Value({{"message", "Reserved connector 'splunk' cannot be deleted."}}));
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_TRUE(still_stored());
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_LT(position_of("utils.check_broadcast_to_cluster"), 0);
  }
}

TEST_F(ConnectorDetailDeleteTest, AnInstalledPackageToRemoveHandsTheJobToThePackageRemoval) {
  struct Case {
    const char* label;
    Value decision;
    std::optional<Value> is_rpm_command;
  };
  // The package is listed and its removal requested in all three rows. In the last one the
  // decision reports a package command, which alone would prevent the hand-over, but the caller's
  // false overrides it.
  const std::vector<Case> cases{
      {"plain request", Value::array({false, false, "cmd"}), std::nullopt},
      // The hand-over test comes before the propagated one.
      {"propagated", Value::array({false, true, "cmd"}), std::nullopt},
      {"package command overruled by the caller", Value::array({true, false, "cmd"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A hand-over marks the stored record as being removed; writing the seeded one back lets the
    // next case start from an installed connector.
    platform.records().save_connector(connector);
    calls.clear();
    platform.utils().set_cluster_decision(c.decision);
    const auto answer = delete_splunk(true, {std::nullopt, c.is_rpm_command});

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, Value({{"message", "Uninstalling connector splunk version 2.1.0"}}));
    EXPECT_EQ(platform.records().get_connector_by_id(connector.id).status, "deletion-in-progress");
    // The request built for the hand-over holds just name, version and agent by now: the package
    // name has been taken out again and the status has been put in.
    EXPECT_EQ(calls.calls_named("serializers.connector_detail").at(0).arguments.at(1),
              Value({{"name", "splunk"},
                     {"version", "2.1.0"},
                     {"agent", "agent-7"},
                     {"status", "deletion-in-progress"}}));
    // This thread carries out the package removal request; the one a full deletion starts for the
    // package is called connector-rpm-remove.
    EXPECT_EQ(threads_started(), std::vector<std::string>{"connector-remove"});
    // The call returns before the steps of the full deletion: the folder is still there, and no
    // hook, REST request or acknowledgement has happened.
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_FALSE(position_of("utils.on_connector_delete") >= 0);
    EXPECT_TRUE(rest_calls().empty());
    EXPECT_TRUE(broadcasts().empty());
  }
}

TEST_F(ConnectorDetailDeleteTest, WithoutAHandOverTheFullDeletionRuns) {
  struct Case {
    const char* label;
    Value remove_rpm;
    bool lw_agent;
    bool listed;
    bool rpm_installed;
    Value decision;
    std::optional<Value> is_rpm_command;
    bool playbooks_and_cluster;
    bool package_thread;
  };
  const std::vector<Case> cases{
      {.label = "package not installed",
       .remove_rpm = true,
       .lw_agent = false,
       .listed = false,
       .rpm_installed = true,
       .decision = Value::array({false, false, "cmd"}),
       .is_rpm_command = std::nullopt,
       .playbooks_and_cluster = true,
       .package_thread = true},
      {.label = "started by a package command",
       .remove_rpm = true,
       .lw_agent = false,
       .listed = true,
       .rpm_installed = true,
       .decision = Value::array({true, false, "cmd"}),
       .is_rpm_command = std::nullopt,
       .playbooks_and_cluster = true,
       .package_thread = false},
      {.label = "caller says package command",
       .remove_rpm = true,
       .lw_agent = false,
       .listed = true,
       .rpm_installed = true,
       .decision = Value::array({false, false, "cmd"}),
       .is_rpm_command = true,
       .playbooks_and_cluster = true,
       .package_thread = false},
      {.label = "lightweight agent",
       .remove_rpm = true,
       .lw_agent = true,
       .listed = true,
       .rpm_installed = true,
       .decision = Value::array({false, false, "cmd"}),
       .is_rpm_command = std::nullopt,
       .playbooks_and_cluster = false,
       .package_thread = true},
      {.label = "lightweight agent, package not installed",
       .remove_rpm = true,
       .lw_agent = true,
       .listed = true,
       .rpm_installed = false,
       .decision = Value::array({false, false, "cmd"}),
       .is_rpm_command = std::nullopt,
       .playbooks_and_cluster = false,
       .package_thread = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto record = connector;
    record.metadata = {{"rpm_installed", c.rpm_installed}};
    platform.records().save_connector(record);
    fs::create_directories(folder);
    platform.bus().clear();
    calls.clear();
    platform.settings().set("LW_AGENT", c.lw_agent);
    platform.utils().set_cluster_decision(c.decision);
    commands->answer({"rpm", "-qia"}, {c.listed ? kListing : "", "", 0});
    const auto answer =
        self().connector_detail_delete(record, c.remove_rpm, {std::nullopt, c.is_rpm_command});

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 204);
    EXPECT_FALSE(still_stored());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(calls.calls_named("annotations.remove_connector_from_annotation").size(), 1u);
    EXPECT_EQ(rest_calls().size(), c.playbooks_and_cluster ? 5u : 0u);
    EXPECT_EQ(threads_started(), c.package_thread ? std::vector<std::string>{"connector-rpm-remove"}
                                                  : std::vector<std::string>{});
    expect_acknowledged(true);
  }
}

TEST_F(ConnectorDetailDeleteTest, APropagatedDeletionRemovesOnlyThisNodesCopy) {
  struct Case {
    const char* label;
    bool lw_agent;
    Value remove_rpm;
    bool folder_present;
    bool package_thread;
  };
  const std::vector<Case> cases{
      {"no package removal", false, false, true, false},
      // No hand-over on a lightweight agent, so the package goes here.
      {"package removal on a lightweight agent", true, true, true, true},
      {"folder already gone", false, false, false, false},
  };
  // The second flag marks a deletion that came from another node; it holds for the three cases
  // below.
  platform.utils().set_cluster_decision(Value::array({false, true, "cmd"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.folder_present) {
      fs::create_directories(folder);
    } else {
      fs::remove_all(folder);
    }
    calls.clear();
    platform.settings().set("LW_AGENT", c.lw_agent);
    const auto answer = delete_splunk(c.remove_rpm);

    // An empty answer with the record still stored is the normal end of a propagated deletion, not
    // a sign of failure.
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(still_stored());
    EXPECT_FALSE(fs::exists(folder));
    // The hook runs in these cases too, even when the folder has already gone.
    EXPECT_GE(position_of("utils.on_connector_delete"), 0);
    EXPECT_TRUE(rest_calls().empty());
    EXPECT_LT(position_of("annotations.remove_connector_from_annotation"), 0);
    EXPECT_EQ(logged("warn"),
              c.folder_present ? std::vector<std::string>{}
                               : std::vector<std::string>{"Connector splunk folder is not found"});
    // The seeded record has rpm_installed false, yet the second case starts the thread: on this
    // path remove_rpm decides, whereas the full deletion goes by rpm_installed.
    EXPECT_EQ(threads_started(), c.package_thread ? std::vector<std::string>{"connector-rpm-remove"}
                                                  : std::vector<std::string>{});
  }
  EXPECT_TRUE(broadcasts().empty());
}

TEST_F(ConnectorDetailDeleteTest, AFailedClusterCommandIsAFailureAfterTheRecordIsGone) {
  platform.utils().set_cluster_decision(Value::array({false, false, "cmd"}));
  // Requests 1 to 4 are the three playbook items and the one image, so the fifth is the cluster
  // command.
  plan_fault("rest.make_request", 5, "ConnectorError", "cluster unreachable");
  const auto answer = delete_splunk(false);
  // The answer carries a fixed text here and not the "cluster unreachable" of the exception.
  expect_failure(answer, "Failed to publish connector delete to cluster");
  // The failure comes late: a 400 from this call does not mean that the connector is still there.
  EXPECT_FALSE(still_stored());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(rest_calls().back().at(0), "/api/auth/clustercommand/");
}

TEST_F(ConnectorDetailDeleteTest, AClusterDecisionOfTheWrongShapeRemovesNothing) {
  struct Case {
    Value decision;
    std::string text;
  };
  const std::vector<Case> cases{
      {.decision = Value::array({false, false}),
       .text = "the cluster decision has 2 items where 3 are expected"},
      {.decision = Value::array({false, false, nullptr, true}),
       .text = "the cluster decision has 4 items where 3 are expected"},
      {.decision = Value::object(), .text = "the cluster decision is not a sequence but object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decision.dump());
    platform.bus().clear();
    calls.clear();
    platform.utils().set_cluster_decision(c.decision);
    expect_failure(delete_splunk(false), c.text);
    EXPECT_TRUE(still_stored());
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_LT(position_of("utils.on_connector_delete"), 0);
  }
}

TEST_F(ConnectorDetailDeleteTest, ANameLeadingOutsideTheConnectorsRootRemovesNothingThere) {
  // "../x" would name a sibling of the connectors root: the host refuses the path.
  const fs::path outside = connectors.root / "x_1.0";
  fs::create_directories(outside / "keep");
  const auto record = add_variant("../x", "1.0");
  struct Case {
    const char* label;
    Value decision;
  };
  const std::vector<Case> cases{
      {.label = "full deletion", .decision = Value::array({false, false, nullptr})},
      {.label = "propagated deletion", .decision = Value::array({false, true, nullptr})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.bus().clear();
    calls.clear();
    platform.utils().set_cluster_decision(c.decision);
    auto instance = record;
    const auto answer = self().connector_detail_delete(instance, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, Value({{"message",
                                    "connector name or version would lead outside the connectors "
                                    "root"}}));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_LT(position_of("files.remove_tree"), 0);
    EXPECT_FALSE(platform.records().connectors_with_id(record.id).empty());
    // Refused before the first step that cannot be taken back.
    for (const char* irreversible :
         {"utils.on_connector_delete", "rest.make_request", "records.first_operation_of_connector",
          "annotations.remove_connector_from_annotation"}) {
      EXPECT_LT(position_of(irreversible), 0) << irreversible;
    }
  }
}

TEST_F(ConnectorDetailDeleteTest, AnAgentThatCannotBeReadIsAcknowledgedWithoutATarget) {
  auto instance = connector;
  instance.agent = "agent-gone";
  const auto answer = self().connector_detail_delete(instance, false);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 400);
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["payload"],
            Value({{"name", "splunk"},
                   {"version", "2.1.0"},
                   {"_status", false},
                   {"status", {{"status", "failure"}, {"message", "connector delete failed"}}}}));
  EXPECT_EQ(sent[0].fields["target"], nullptr);
  EXPECT_TRUE(still_stored());
}

TEST_F(ConnectorDetailDeleteTest, AFailureInsideTheFailurePathReachesTheCaller) {
  // The short decision starts the failure path. The planned fault then hits the acknowledgement
  // sent from there, which is the first broadcast of this run.
  platform.utils().set_cluster_decision(Value::array({false}));
  plan_fault("utils.broadcast_message", 1, "ConnectorError", "bus down");
  EXPECT_THROW(delete_splunk(false), host::ConnectorError);
  // The first failure is logged before the acknowledgement is tried, so it leaves a trace although
  // the caller sees the later one.
  EXPECT_EQ(logged("exception"), std::vector<std::string>{"Destroy:"});
}

TEST_F(ConnectorDetailDeleteTest, AFailedSuccessAcknowledgementIsFollowedByTheFailureOne) {
  // The first broadcast is the success acknowledgement. It fails, and the second one, sent from
  // the failure path, is what expect_failure finds.
  plan_fault("utils.broadcast_message", 1, "ConnectorError", "bus down");
  const auto answer = delete_splunk(false);
  expect_failure(answer, "bus down");
  // The acknowledgement comes after the removals, so the answer is a failure although the deletion
  // itself was carried out.
  EXPECT_FALSE(still_stored());
}

TEST_F(ConnectorDetailDeleteTest, AConnectorWithoutAVersionIsLookedForUnderItsNameAlone) {
  auto record = add_variant("jira", "");
  struct Case {
    const char* listing;
    int status;
    std::optional<Value> body;
  };
  // Listed: handed over, and the package removal refuses a connector without a version.
  const std::vector<Case> cases{
      {.listing = "Name        : tarvo-connector-jira\n",
       .status = 400,
       .body =
           Value({{"message", "Invalid Input :: connector name or version was not provided."}})},
      {.listing = "Name        : tarvo-connector-splunk-2.1.0\n",
       .status = 204,
       .body = std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    platform.records().save_connector(record);
    commands->answer({"rpm", "-qia"}, {c.listing, "", 0});
    auto instance = record;
    const auto answer = self().connector_detail_delete(instance, true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
  }
}

struct PlaybookCase {
  const char* label;
  Value collections;
  int failing_request;  // 0: none fails
  // The requests expected in order, including the one that fails, since a call is recorded even
  // when a fault is planned for it.
  std::vector<Value> requests;
  std::vector<std::string> warnings;
};

class PlaybookCollectionTest : public ConnectorDetailDeleteTest,
                               public ::testing::WithParamInterface<PlaybookCase> {};

TEST_P(PlaybookCollectionTest, AFailedRequestEndsOnlyThatStep) {
  const auto& c = GetParam();
  auto instance = connector;
  instance.playbook_collections = c.collections;
  // A 0 names no call, so a fault is planned just for the rows that want one.
  if (c.failing_request > 0) {
    plan_fault("rest.make_request", c.failing_request, "ConnectorError", "refused");
  }
  const auto answer = self().connector_detail_delete(instance, false);
  ASSERT_TRUE(answer.has_value());
  // Trouble with the playbook collections shows up in the log alone; the deletion still succeeds
  // and is acknowledged as such.
  EXPECT_EQ(answer->status, 204);
  EXPECT_EQ(rest_calls(), c.requests);
  EXPECT_EQ(logged("warn"), c.warnings);
  EXPECT_FALSE(still_stored());
  expect_acknowledged(true);
}

const std::string kPlaybookWarning = "Error while deleting associated Playbook Collection : ";

// A failing request ends the whole playbook step, not just its own item. In the second row the
// order is /a, /b, /ia and the third request fails, so /ib is not asked for; in the first row the
// failure at /a also leaves out /b and /c.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybookCollectionTest,
    ::testing::Values(
        PlaybookCase{"the first of three fails",
                     {{{"@id", "/a"}, {"image", "/ia"}}, {{"@id", "/b"}}, {{"@id", "/c"}}},
                     1,
                     {delete_of("/a")},
                     {kPlaybookWarning + "refused"}},
        PlaybookCase{"an image fails",
                     {{{"@id", "/a"}, {"image", "/ia"}}, {{"@id", "/b"}, {"image", "/ib"}}},
                     3,
                     {delete_of("/a"), delete_of("/b"), delete_of("/ia")},
                     {kPlaybookWarning + "refused"}},
        PlaybookCase{"an item without @id is still asked for",
                     {{{"image", "/ia"}}},
                     0,
                     {delete_of(nullptr), delete_of("/ia")},
                     {}},
        PlaybookCase{"not a list",
                     nullptr,
                     0,
                     {},
                     {kPlaybookWarning + "the playbook collections are not a list but null"}}));

struct AbsorbedCase {
  const char* label;
  const char* fault;  // null: none planned
  // Runs the case on a second connector, version 3.0, to which no operation refers.
  bool without_operation_row;
  // Removes the folder before the call, so the deletion finds nothing on disk.
  bool without_folder;
  // The log level at which text has to be the single entry.
  const char* level;
  std::string text;
};

class AbsorbedFailureTest : public ConnectorDetailDeleteTest,
                            public ::testing::WithParamInterface<AbsorbedCase> {};

TEST_P(AbsorbedFailureTest, IsLoggedAndTheDeletionGoesOn) {
  const auto& c = GetParam();
  if (c.fault) plan_fault(c.fault, 1, "ConnectorError", "refused");
  if (c.without_folder) fs::remove_all(folder);
  auto instance = connector;
  if (c.without_operation_row) {
    // A connector that no operation refers to.
    instance = add_connector([&] {
      auto record = connector;
      // The record gets a new id, while the seeded operation keeps pointing to the old one.
      record.id = 0;
      record.version = "3.0";
      return record;
    }());
    // The new version needs a folder of its own, or the missing-folder warning would join the one
    // expected here.
    fs::create_directories(platform.utils().get_connector_path("splunk", "3.0"));
    calls.clear();
  }
  const auto answer = self().connector_detail_delete(instance, false);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 204);
  // The whole list is compared, so a second entry at the same level would fail the case as well.
  EXPECT_EQ(logged(c.level), std::vector<std::string>{c.text});
  EXPECT_TRUE(platform.records().connectors_with_id(instance.id).empty());
  // The acknowledgement still reports success, because these failures do not count against the
  // deletion.
  EXPECT_EQ(broadcasts().at(0).fields["payload"]["_status"], true);
}

// Annotation and folder trouble is logged as a warning, while trouble around the hook is logged as
// an exception. Unreadable configurations and a failing hook share the prefix "Error : ", so the
// log line tells them apart by the error's own text alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsorbedFailureTest,
    ::testing::Values(
        AbsorbedCase{"no operation row", nullptr, true, false, "warn",
                     "Error while removing connector splunk from annotation(s): no operation "
                     "refers to the connector"},
        AbsorbedCase{"annotation service fails", "annotations.remove_connector_from_annotation",
                     false, false, "warn",
                     "Error while removing connector splunk from annotation(s): refused"},
        AbsorbedCase{"no folder", nullptr, false, true, "warn",
                     "Connector splunk folder is not found"},
        AbsorbedCase{"configurations cannot be read", "utils.get_configuration", false, false,
                     "exception", "Error : refused"},
        AbsorbedCase{"the delete hook fails", "utils.on_connector_delete", false, false,
                     "exception", "Error : refused"}));

}  // namespace
