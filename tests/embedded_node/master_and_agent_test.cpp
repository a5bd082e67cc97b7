// A master and an agent through every round trip between them: a connector installed, two
// configurations created, one updated, the connector's details changed, its health and the
// agent's checked, an action and an upgrade sent, a configuration removed and the connector
// uninstalled; then both stores, the notifications, the messages and the logs are checked.
#include "tests/support/two_node_fixture.hpp"

#include "integrations/test_host/scripted_connector_code.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace host = integrations::connectors::host;
using Value = host::Value;

// Takes one pager connector through its whole life, sending each request from the master with
// remote() and carrying it over with network.deliver_pending(). The constructor prepares the agent
// so that the install can succeed there: a temporary connectors directory holding the package's
// info.json, and scripted code in the registry. The two nodes keep separate records, so a request
// shows on the agent, and its answer on the master, only after a delivery. The test therefore
// reads records afresh through pager_on after the deliveries it checks.
class MasterAndAgentTest : public TwoNodeTest {
 public:
  MasterAndAgentTest() {
    // mkdtemp writes the unique name over the six X characters in place, so the pattern must be a
    // writable string that ends with them.
    std::string pattern = (std::filesystem::temp_directory_path() / "node-network-XXXXXX").string();
    root = mkdtemp(pattern.data());
    agent.platform().settings().set("CONNECTORS_ROOT", root.string());
    // What the pager package leaves on the agent once yum (scripted to succeed) installed it.
    std::filesystem::create_directories(root / "pager_2.0.0");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before an install can read it.
    std::ofstream(root / "pager_2.0.0" / "info.json") << Value::object({{"name", "pager"},
                                                                        {"version", "2.0.0"},
                                                                        {"label", "Pager"},
                                                                        {"config_schema", schema}})
                                                             .dump();
    pager_code->set_result("verify_health", Value::object({{"status", "Available"}}));
    agent.platform().registry().register_code("pager", "2.0.0", pager_code);
    // The receiver notes names only, in order of arrival. It captures this, so deliveries have to
    // happen while the fixture is alive.
    network.set_execution_receiver(
        "branch", [this](const std::string& name, const Value&) { executions.push_back(name); });
  }
  ~MasterAndAgentTest() override { std::filesystem::remove_all(root); }

  // Gives a copy of the first match, or nothing when the node has no such connector. A copy does
  // not follow later changes to the record, so call this again after a delivery.
  std::optional<host::Connector> pager_on(integrations::embedded_node::EmbeddedNode& node) {
    auto matching = node.platform().records().connectors_matching("pager", "2.0.0", "agent-7");
    if (matching.empty()) return std::nullopt;
    return matching.front();
  }

  // Delivers at once, so the acknowledgement is back before the next request is sent. Every
  // configuration made here asks to be the default. A failed ASSERT leaves only this helper; the
  // calling test runs on.
  void create(const std::string& config_id, const std::string& password) {
    Value data = Value::object({{"config_id", config_id},
                                {"name", config_id},
                                {"default", true},
                                {"connector_name", "pager"},
                                {"connector_version", "2.0.0"},
                                {"agent", "agent-7"},
                                {"config", {{"host", "pager.example"}, {"password", password}}}});
    ASSERT_EQ(remote().create_connector_config(data).status, host::status::HTTP_200_OK);
    network.deliver_pending();
  }

  std::filesystem::path root;
  std::vector<std::string> executions;
  // Shared with the agent's registry, which lets the test read the calls made on it. The
  // initializer runs before the constructor body, where the code is scripted and registered.
  std::shared_ptr<integrations::test_host::ScriptedConnectorCode> pager_code =
      std::make_shared<integrations::test_host::ScriptedConnectorCode>();
};

TEST_F(MasterAndAgentTest, EveryRoundTripEndsAppliedOnBothNodes) {
  Value install = {{"name", "pager"},
                   {"version", "2.0.0"},
                   {"agent", "agent-7"},
                   {"rpm_name", "tarvo-connector-pager-2.0.0"}};
  remote().connector_install(install);
  network.deliver_pending();
  // Stops the test when the record is missing, because the next line dereferences the optional.
  ASSERT_TRUE(pager_on(master));
  // The install request carried no schema, yet the master's record must hold it after the round
  // trip.
  EXPECT_EQ(pager_on(master)->config_schema, schema);
  EXPECT_EQ(pager_on(agent)->status, "Completed");
  // The agent knows the installed connector as its package describes it, password field
  // included.
  EXPECT_EQ(pager_on(agent)->config_schema, schema);
  EXPECT_EQ(pager_on(agent)->label, "Pager");

  create("cfg-a", "pw-a");
  create("cfg-b", "pw-b");
  // Stored encrypted on the agent; only the connector code there sees the password in clear.
  EXPECT_NE(configuration_on(agent, "cfg-a")->config["password"], "pw-a");
  EXPECT_EQ(password_on(agent, "cfg-a"), "pw-a");
  const auto added = pager_code->calls_of("on_add_config");
  ASSERT_FALSE(added.empty());
  // cfg-a was created first, so call 0 is its own and must carry pw-a rather than pw-b.
  EXPECT_EQ(added[0].arguments[0]["password"], "pw-a");
  EXPECT_EQ(added[0].arguments[0]["host"], "pager.example");

  auto cfg_a = configuration_on(master, "cfg-a").value();
  Value change = Value::object(
      {{"name", "renamed"}, {"config", {{"host", "pager2.example"}, {"password", "pw-a2"}}}});
  remote().update_connector_config(cfg_a, change);
  network.deliver_pending();

  auto pager = pager_on(master).value();
  Value details = Value::object({{"active", false}});
  remote().connector_detail_update(details, pager, nullptr, /*partial=*/true);
  network.deliver_pending();

  // Both checks are queued before one delivery, so the two requests pass first and their two
  // acknowledgements after them. The returned body is kept for its id, which is matched against
  // the stored request at the end.
  const Value health =
      remote().connector_health_check("cfg-b", "pager", "2.0.0", nullptr, "agent-7").body.value();
  remote().agent_health_check(Value::object({{"agent", "agent-7"}}));
  network.deliver_pending();

  remote().execute_connector_action(
      "cfg-b", Value::object({{"connector", "pager"}, {"version", "2.0.0"}, {"operation", "page"}}),
      "agent-7");
  remote().agent_upgrade("agent-7", Value::binary({1, 2, 3}), "upgrade-key");
  network.deliver_pending();

  // Counts and defaults while both configurations exist, then after one is removed.
  EXPECT_EQ(pager_on(master)->config_count, 2);
  EXPECT_EQ(pager_on(agent)->config_count, 2);
  // Read again because the copy taken before the update still has the old name, settings and
  // remote status.
  cfg_a = configuration_on(master, "cfg-a").value();
  remote().delete_connector_config(cfg_a);
  network.deliver_pending();
  for (auto* node : {&master, &agent}) {
    EXPECT_EQ(pager_on(*node)->config_count, 1);
    EXPECT_FALSE(configuration_on(*node, "cfg-a"));
    EXPECT_TRUE(configuration_on(*node, "cfg-b")->is_default);
  }
  EXPECT_EQ(password_on(agent, "cfg-b"), "pw-b");
  EXPECT_FALSE(pager_on(agent)->active);

  pager = pager_on(master).value();
  remote().connector_detail_delete(pager, false);
  network.deliver_pending();
  EXPECT_FALSE(pager_on(master));
  EXPECT_FALSE(pager_on(agent));

  // A request delivered alone is followed directly by its acknowledgement, while requests queued
  // together come as a group: health_check and agent_health_check, then both answers. The action
  // and the upgrade have no acknowledgement in the list.
  EXPECT_EQ(passed_names(),
            (std::vector<std::string>{"install_connector",     "install_connector_ack",      //
                                      "configure_connector",   "configure_connector_ack",    //
                                      "configure_connector",   "configure_connector_ack",    //
                                      "configuration_update",  "configuration_update_ack",   //
                                      "update_connector",      "update_connector_ack",       //
                                      "health_check",          "agent_health_check",         //
                                      "health_check_ack",      "agent_health_check_ack",     //
                                      "execute_action",        "agent_upgrade_request",      //
                                      "configuration_removed", "configuration_removed_ack",  //
                                      "uninstall_connector",   "uninstall_connector_ack"}));
  for (const auto& message : network.passed()) {
    EXPECT_TRUE(message.delivered) << message.name;
    EXPECT_FALSE(message.failure) << message.name << ": " << message.failure.value_or("");
  }
  EXPECT_EQ(executions, (std::vector<std::string>{"execute_action", "agent_upgrade_request"}));

  // No record of the master is left waiting for an agent; the action and the upgrade are
  // answered outside the module and stay as they were sent.
  const std::set<Value> pending = {"in-progress", "deletion-in-progress"};
  for (const auto& connector : master.platform().records().all_connectors()) {
    EXPECT_FALSE(pending.contains(host::entry_or(connector.remote_status, "status")))
        << connector.name << " " << connector.remote_status;
  }
  for (const auto& configuration : master.platform().records().all_configurations()) {
    EXPECT_FALSE(pending.contains(host::entry_or(configuration.remote_status, "status")))
        << configuration.config_id << " " << configuration.remote_status;
  }
  for (const auto& request : master.platform().records().all_execute_actions()) {
    // The other requests stay as they were sent, so only the health checks are held to a finished
    // status.
    if (request.action != "health_check") continue;
    EXPECT_EQ(request.remote_status, Value::object({{"status", "finished"}})) << request.id;
    EXPECT_EQ(request.result["_status"], true) << request.id;
  }
  const auto requests = master.platform().records().all_execute_actions();
  // The connector's health check was the first such request, so it is at the front, and its
  // "Available" is the result scripted in the constructor.
  EXPECT_EQ(requests.front().id, health["id"]);
  EXPECT_EQ(requests.front().result["status"], "Available");

  std::vector<std::string> notified;
  for (const auto& event : master.platform().bus().messages_of_kind("audit")) {
    // The bus may carry audit messages for other exchanges, so only those of this exchange are
    // compared.
    if (event.fields["exchange"] == "texchange.tarvo.integration") {
      notified.push_back(event.fields["operation"].get<std::string>() + " " +
                         event.fields["entity"].get<std::string>());
    }
  }
  // Seven entries: the three Create/Update ones are cfg-a, cfg-b and the change to cfg-a. Health
  // checks, the action and the upgrade add none.
  EXPECT_EQ(notified,
            (std::vector<std::string>{"Install Connector", "Create/Update ConnectorConfiguration",
                                      "Create/Update ConnectorConfiguration",
                                      "Create/Update ConnectorConfiguration", "Update Connector",
                                      "DELETE ConnectorConfiguration", "Uninstall Connector"}));

  // Run last so that the traffic and logs of the whole life are covered, including the password
  // that replaced pw-a.
  for (const char* secret : {"pw-a", "pw-b", "pw-a2"}) expect_secret_kept(secret);
}

}  // namespace
