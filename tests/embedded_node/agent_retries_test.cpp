// An agent under repeats and faults: a create it already holds updates that copy, a removal or
// uninstall of what it no longer holds finishes, a change it made but could not report is made
// whole by the retry, a failed look-up of its receiver is still acknowledged, and an install it
// cannot describe fails on the agent as it does on the master.
#include "tests/support/two_node_fixture.hpp"

#include "integrations/embedded_node/agent_receiver.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
namespace test_host = integrations::test_host;
using Value = host::Value;

// The agent's module runs on a recording host, so that its host calls can be faulted; a second
// receiver on the agent delivers a request again, as a master repeating it would.
class AgentRetryTest : public TwoNodeTest {
 public:
  AgentRetryTest() {
    agent.platform().registry().register_code("imap", "2.1.0", imap_code);
    agent.load_module(recording.host());
    calls.clear();
  }
  ~AgentRetryTest() override { agent.load_module(agent.platform().host()); }

  // The last message of this name that passed between the nodes.
  Value last_passed(const std::string& name) const {
    for (auto it = network.passed().rbegin(); it != network.passed().rend(); ++it) {
      if (it->name == name) return it->payload;
    }
    return nullptr;
  }
  Value last_state(const std::string& acknowledgement) const {
    return last_passed(acknowledgement)["status"];
  }

  std::size_t copies_on_agent(const std::string& config_id) {
    return agent.platform()
        .records()
        .configurations_with_config_id_and_agent(config_id, "agent-7")
        .size();
  }

  void create_finished(const std::string& config_id) {
    ASSERT_EQ(create_remotely(config_id, "s3cret").status, host::status::HTTP_200_OK);
    network.deliver_pending();
    ASSERT_EQ(configuration_on(master, config_id)->remote_status["status"], "finished");
  }

  // The master's retry of a configuration whose creation failed on the agent.
  void retry_create(const std::string& config_id) {
    Value data = Value::object({{"config_id", config_id},
                                {"connector_name", "imap"},
                                {"connector_version", "2.1.0"},
                                {"agent", "agent-7"},
                                {"remote_status", {{"status", "failed"}}}});
    ASSERT_EQ(remote().create_connector_config(data).status, host::status::HTTP_200_OK);
    network.deliver_pending();
  }

  void expect_no_failed_delivery() const {
    for (const auto& message : network.passed()) EXPECT_FALSE(message.failure) << message.name;
  }

  std::shared_ptr<test_host::ScriptedConnectorCode> imap_code =
      std::make_shared<test_host::ScriptedConnectorCode>();
  test_host::CallLog calls;
  test_host::RecordingHost recording{agent.platform().host(), calls};
  integrations::embedded_node::AgentReceiver repeater{agent};
};

struct RepeatCase {
  const char* label;
  std::function<void(Value&)> change;  // what the repeated request carries differently
  const char* stored_name;
};

class RepeatedCreateTest : public AgentRetryTest,
                           public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedCreateTest, UpdatesTheHeldCopyAndIsAcknowledgedAsItsCreate) {
  create_finished("cfg-1");
  Value repeated = last_passed("configure_connector");
  GetParam().change(repeated);

  repeater.receive("configure_connector", repeated);
  network.deliver_pending();

  EXPECT_EQ(copies_on_agent("cfg-1"), 1u);
  EXPECT_EQ(configuration_on(agent, "cfg-1")->name, GetParam().stored_name);
  EXPECT_EQ(password_on(agent, "cfg-1"), "s3cret");
  EXPECT_EQ(connector_on(agent).config_count, 1);
  EXPECT_EQ(last_state("configure_connector_ack")["status"], "finished");
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "finished");
  expect_no_failed_delivery();
  expect_secret_kept("s3cret");
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, RepeatedCreateTest,
    ::testing::Values(RepeatCase{"the_same_request", [](Value&) {}, "mail cfg-1"},
                      RepeatCase{"a_renamed_request",
                                 [](Value& request) { request["name"] = "renamed"; }, "renamed"}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

TEST_F(AgentRetryTest, ACreateOfAConfigIdHeldForAnotherConnectorIsRefused) {
  create_finished("cfg-1");
  host::Configuration moved = configuration_on(agent, "cfg-1").value();
  auto smtp = agent.platform().records().connectors_matching("smtp", "1.0.0", "agent-7");
  moved.connector = smtp.at(0).id;
  agent.platform().records().save_configuration(moved);

  repeater.receive("configure_connector", last_passed("configure_connector"));
  network.deliver_pending();

  EXPECT_EQ(copies_on_agent("cfg-1"), 1u);
  EXPECT_EQ(configuration_on(agent, "cfg-1")->connector, smtp.at(0).id);
  const Value state = last_state("configure_connector_ack");
  EXPECT_EQ(state["status"], "failed");
  EXPECT_EQ(state["message"], "Configuration cfg-1 belongs to another connector on agent agent-7");
}

// What the agent no longer holds: the master's removal or uninstall has happened.
struct GoneCase {
  const char* label;
  std::function<void(AgentRetryTest&)> request;
  const char* acknowledgement;
  std::function<bool(AgentRetryTest&)> master_record_gone;
};

class NoLongerHeldTest : public AgentRetryTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(NoLongerHeldTest, IsAcknowledgedAsFinished) {
  GetParam().request(*this);
  network.deliver_pending();

  EXPECT_EQ(last_state(GetParam().acknowledgement)["status"], "finished");
  EXPECT_TRUE(GetParam().master_record_gone(*this));
  expect_no_failed_delivery();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NoLongerHeldTest,
    ::testing::Values(GoneCase{"removal_of_an_unknown_configuration",
                               [](AgentRetryTest& test) {
                                 auto configuration = test.saved_master_only_configuration();
                                 test.remote().delete_connector_config(configuration);
                               },
                               "configuration_removed_ack",
                               [](AgentRetryTest& test) {
                                 return !test.configuration_on(test.master, "cfg-x");
                               }},
                      GoneCase{"uninstall_of_an_uninstalled_connector",
                               [](AgentRetryTest& test) {
                                 test.agent.platform().records().delete_connector(
                                     test.connector_on(test.agent).id);
                                 auto imap = test.connector_on(test.master);
                                 test.remote().connector_detail_delete(imap, false);
                               },
                               "uninstall_connector_ack",
                               [](AgentRetryTest& test) {
                                 return test.master.platform()
                                     .records()
                                     .connectors_matching("imap", "2.1.0", "agent-7")
                                     .empty();
                               }}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

// The agent made the change, then failed to report it; the master's retry makes both whole.
TEST_F(AgentRetryTest, ACreateWhoseHookFailedAfterTheSaveIsCompletedByTheRetry) {
  imap_code->set_error("on_add_config", "Error", "hook down");
  ASSERT_EQ(create_remotely("cfg-1", "s3cret").status, host::status::HTTP_200_OK);
  network.deliver_pending();
  ASSERT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "failed");
  ASSERT_EQ(copies_on_agent("cfg-1"), 1u);

  imap_code->set_result("on_add_config");
  retry_create("cfg-1");

  EXPECT_EQ(copies_on_agent("cfg-1"), 1u);
  EXPECT_EQ(connector_on(agent).config_count, 1);
  EXPECT_EQ(password_on(agent, "cfg-1"), "s3cret");
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "finished");
  EXPECT_EQ(imap_code->calls_of("on_add_config").size(), 2u);
  expect_secret_kept("s3cret");
}

TEST_F(AgentRetryTest, ARemovalWhoseReportFailedAfterTheDeleteIsCompletedByTheRetry) {
  create_finished("cfg-1");
  calls.clear();
  calls.plan_fault({"utils.broadcast_message", 1, "ConnectorError", "bus busy"});
  host::Configuration held = configuration_on(master, "cfg-1").value();
  remote().delete_connector_config(held);
  network.deliver_pending();
  ASSERT_FALSE(configuration_on(agent, "cfg-1"));
  ASSERT_TRUE(configuration_on(master, "cfg-1"));
  ASSERT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "failed");

  host::Configuration failed = configuration_on(master, "cfg-1").value();
  remote().delete_connector_config(failed);
  network.deliver_pending();

  EXPECT_EQ(last_state("configuration_removed_ack")["status"], "finished");
  EXPECT_FALSE(configuration_on(master, "cfg-1"));
  EXPECT_EQ(connector_on(agent).config_count, 0);
}

// A look-up of the receiver's own that fails: the request is acknowledged all the same.
struct LookUpFault {
  const char* label;
  test_host::Fault fault;
  const char* master_state;  // the state of the master's copy once every delivery ran
};

class ReceiverLookUpTest : public AgentRetryTest,
                           public ::testing::WithParamInterface<LookUpFault> {};

TEST_P(ReceiverLookUpTest, LeavesNoRequestUnacknowledged) {
  calls.plan_fault(GetParam().fault);
  ASSERT_EQ(create_remotely("cfg-1", "s3cret").status, host::status::HTTP_200_OK);
  network.deliver_pending();

  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], GetParam().master_state);
  if (std::string(GetParam().master_state) == "failed") {
    EXPECT_EQ(copies_on_agent("cfg-1"), 0u);
    retry_create("cfg-1");
    EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "finished");
  }
  EXPECT_EQ(copies_on_agent("cfg-1"), 1u);
  expect_secret_kept("s3cret");
}

INSTANTIATE_TEST_SUITE_P(
    LookUps, ReceiverLookUpTest,
    ::testing::Values(
        // The request's name, read once more: the request is still told and carried out.
        LookUpFault{"the_request_name", {"constants.get", 1, "Error", "store busy"}, "finished"},
        LookUpFault{
            "the_acknowledgement_name", {"constants.get", 2, "Error", "store busy"}, "failed"},
        LookUpFault{"self_id", {"settings.get", 1, "Error", "store busy"}, "failed"},
        LookUpFault{
            "the_agent_record", {"records.first_agent", 1, "Error", "store busy"}, "failed"}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

// An install whose folder holds no readable info.json cannot be reported as installed: it fails
// on the agent as the master hears it, and a retried install runs again.
TEST_F(AgentRetryTest, AnInstallTheAgentCannotDescribeFailsThereAndARetrySucceeds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "agent-retry-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  agent.platform().settings().set("CONNECTORS_ROOT", root.string());
  auto pager_on = [](integrations::embedded_node::EmbeddedNode& node) {
    return node.platform().records().connectors_matching("pager", "2.0.0", "agent-7").at(0);
  };
  auto install = [this] {
    Value request = {{"name", "pager"},
                     {"version", "2.0.0"},
                     {"agent", "agent-7"},
                     {"rpm_name", "tarvo-connector-pager-2.0.0"}};
    remote().connector_install(request);
    network.deliver_pending();
  };

  install();
  EXPECT_EQ(pager_on(agent).status, "Failed");
  EXPECT_EQ(last_state("install_connector_ack")["status"], "failed");

  std::filesystem::create_directories(root / "pager_2.0.0");
  std::ofstream(root / "pager_2.0.0" / "info.json")
      << Value::object({{"name", "pager"}, {"version", "2.0.0"}, {"config_schema", schema}}).dump();
  install();
  EXPECT_EQ(pager_on(agent).status, "Completed");
  EXPECT_EQ(last_state("install_connector_ack")["status"], "finished");
  EXPECT_EQ(pager_on(master).remote_status["status"], "finished");
  std::filesystem::remove_all(root);
}

}  // namespace
