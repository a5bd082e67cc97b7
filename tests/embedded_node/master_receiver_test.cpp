// The master's receiver between a master and its agent: a create that the agent's connector code
// rejects, then removed, leaves both nodes empty; an acknowledgement is applied only for the
// agent that sent it; a status a handler rewrites is the one stored and notified; and the
// master's own agent completes the health requests sent to it.
#include "tests/support/two_node_fixture.hpp"

#include "integrations/connectors/host/record_json.hpp"
#include "integrations/embedded_node/master_receiver.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using integrations::embedded_node::MasterReceiver;
using Value = host::Value;

class MasterReceiverTest : public TwoNodeTest {
 protected:
  // Everything the master stores.
  Value master_records() {
    auto& records = master.platform().records();
    return Value::object({{"connectors", Value(records.all_connectors())},
                          {"configurations", Value(records.all_configurations())},
                          {"requests", Value(records.all_execute_actions())}});
  }
  Value last_notification() {
    const auto audits = master.platform().bus().messages_of_kind("audit");
    return audits.empty() ? Value(nullptr) : audits.back().fields["data"];
  }
  std::shared_ptr<integrations::test_host::ScriptedConnectorCode> code =
      std::make_shared<integrations::test_host::ScriptedConnectorCode>();
};

TEST_F(MasterReceiverTest, ACreateTheConnectorCodeRejectsThenRemovedLeavesBothNodesEmpty) {
  agent.platform().registry().register_code("imap", "2.1.0", code);
  code->set_error("on_add_config", "ConnectorError", "the server refused the login");
  create_remotely("cfg-1", "s3cret-1");
  network.deliver_pending();
  // The agent keeps its copy, as its local create does; the master's copy is failed, uncounted.
  ASSERT_TRUE(configuration_on(agent, "cfg-1"));
  ASSERT_TRUE(configuration_on(master, "cfg-1"));
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "failed");
  EXPECT_EQ(connector_on(master).config_count, 0);

  host::Configuration failed = configuration_on(master, "cfg-1").value();
  remote().delete_connector_config(failed);
  network.deliver_pending();

  for (auto* node : {&master, &agent}) {
    EXPECT_FALSE(configuration_on(*node, "cfg-1"));
    EXPECT_EQ(connector_on(*node).config_count, 0);
  }
  expect_secret_kept("s3cret-1");
}

TEST_F(MasterReceiverTest, AnAcknowledgementNamingAnotherAgentThanItsSenderChangesNothing) {
  // The master's own connector, a copy of the agent's, and a health request to the agent.
  host::Connector own;
  own.name = "mailer";
  own.version = "1.0.0";
  own.agent = "master-node";
  own.status = "Completed";
  master.platform().records().save_connector(own);
  create_remotely("cfg-1", "s3cret-1");
  const Value request =
      remote().connector_health_check("cfg-1", "imap", "2.1.0", nullptr, "agent-7").body.value();
  master.platform().bus().clear();
  const Value finished = Value::object({{"status", "finished"}, {"message", "done"}});

  struct Case {
    const char* name;
    Value payload;
    const char* sender;
    const char* named;
  };
  const std::vector<Case> cases{
      {"configure_connector_ack",
       {{"config_id", "cfg-2"},
        {"name", "cfg-2"},
        {"agent", "agent-7"},
        {"connector_name", "imap"},
        {"connector_version", "2.1.0"},
        {"status", finished}},
       "agent-9",
       "agent-7"},
      {"configuration_removed_ack",
       {{"config_id", "cfg-1"}, {"name", "cfg-1"}, {"status", finished}},
       "agent-9",
       "agent-7"},
      // An install report without "agent" stands for the master's own agent.
      {"install_connector_ack",
       {{"name", "pager"},
        {"version", "2.0.0"},
        {"status", finished},
        {"info", {{"name", "pager"}, {"version", "2.0.0"}}},
        {"config", Value::array()}},
       "agent-7",
       "master-node"},
      {"update_connector_ack",
       {{"name", "imap"}, {"version", "2.1.0"}, {"agent", "agent-7"}, {"status", finished}},
       "agent-9",
       "agent-7"},
      // A failed detail update reports the request, which names the agent "agent_id".
      {"update_connector_ack",
       {{"connector_name", "imap"},
        {"connector_version", "2.1.0"},
        {"agent_id", "agent-7"},
        {"status", {{"status", "failed"}, {"message", "no"}}}},
       "agent-9",
       "agent-7"},
      {"uninstall_connector_ack",
       {{"name", "mailer"}, {"version", "1.0.0"}, {"agent", "master-node"}, {"status", finished}},
       "agent-7",
       "master-node"},
      {"health_check_ack",
       {{"request_id", request["id"]}, {"_status", true}, {"status", "Available"}},
       "agent-9",
       "agent-7"},
  };
  MasterReceiver receiver(master);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value before = master_records();
    const std::size_t logged_before = master_log().size();

    receiver.receive(c.name, "POST", c.payload, c.sender);

    EXPECT_EQ(master_records(), before);
    EXPECT_TRUE(master.platform().bus().messages().empty());
    const std::string warning = "The acknowledgement " + std::string(c.name) + " from agent " +
                                c.sender + " names agent " + c.named + "; it is not applied";
    EXPECT_NE(master_log().find(warning, logged_before), std::string::npos) << master_log();
  }

  // From its own agent, the same removal is applied.
  receiver.receive("configuration_removed_ack", "DELETE", cases.at(1).payload, "agent-7");
  EXPECT_FALSE(configuration_on(master, "cfg-1"));
}

TEST_F(MasterReceiverTest, AStatusTheHandlerRewritesIsTheOneStoredAndNotified) {
  host::Connector uninstalling = connector_on(master);
  uninstalling.remote_status = Value::object({{"status", "deletion-in-progress"}});
  master.platform().records().save_connector(uninstalling);
  // The local connector delete on the agent reports a failed delete with its own state.
  const Value payload = {{"name", "imap"},
                         {"version", "2.1.0"},
                         {"agent", "agent-7"},
                         {"status", {{"status", "failure"}, {"message", "still in use"}}}};

  MasterReceiver(master).receive("uninstall_connector_ack", "DELETE", payload, "agent-7");

  const Value applied = {{"status", "failed"}, {"message", "still in use"}};
  EXPECT_EQ(connector_on(master).remote_status, applied);
  const Value notified = last_notification();
  EXPECT_EQ(notified["status"], applied);
  EXPECT_EQ(notified["data"]["status"], applied);
}

TEST_F(MasterReceiverTest, AHealthRequestToTheMastersOwnAgentCompletesItsRecord) {
  host::Connector own;
  own.name = "imap";
  own.version = "2.1.0";
  own.agent = "master-node";
  own.status = "Completed";
  own.config_schema = schema;
  master.platform().records().save_connector(own);
  code->set_result("verify_health", Value::object({{"status", "Available"}}));
  master.platform().registry().register_code("imap", "2.1.0", code);

  const Value request =
      remote()
          .connector_health_check("cfg-h", "imap", "2.1.0", nullptr, Value("master-node"))
          .body.value();
  network.deliver_pending();

  const auto requests = master.platform().records().all_execute_actions();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].id, request["id"]);
  EXPECT_NE(requests[0].remote_status["status"], "in-progress");
  EXPECT_EQ(requests[0].result["request_id"], request["id"]);
}

}  // namespace
