// Building the master and the agent of the two-node tests, and reading both back.
#include "tests/support/two_node_fixture.hpp"

#include "integrations/embedded_host/password_cipher.hpp"
#include "tests/support/cluster_node_options.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <cstddef>

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
using cluster_support::node_options;
using host::Value;
using integrations::embedded_node::EmbeddedNode;
using integrations::embedded_node::NodeRole;

namespace {

// `is_local` is relative to the node whose store is written: agent-7 is saved with false on the
// master and with true on itself.
host::Agent saved_agent(EmbeddedNode& node, std::string agent_id, bool is_local, std::string name) {
  host::Agent record;
  record.agent_id = std::move(agent_id);
  record.is_local = is_local;
  record.name = std::move(name);
  node.platform().records().save_agent(record);
  return record;
}

// Both nodes get the same name, version and agent, which is what lets connector_on find the record
// on either one without knowing its id.
host::Connector saved_imap(EmbeddedNode& node, const Value& schema) {
  host::Connector connector;
  connector.name = "imap";
  connector.version = "2.1.0";
  connector.label = "IMAP";
  connector.agent = "agent-7";
  connector.status = "Completed";
  connector.config_schema = schema;
  connector.remote_status = Value::object({{"status", "finished"}, {"message", "installed"}});
  node.platform().records().save_connector(connector);
  return connector;
}

}  // namespace

// The master has to be built before the agent, whose default password key is read from the
// master's settings. Members are initialised in the order the header declares them, so `network`,
// `master` and `agent` must keep that order there, after the logs and command runners passed to
// the nodes. value_or evaluates its argument in any case, so the master's key is read even when
// `agent_key` is given.
TwoNodeTest::TwoNodeTest(std::optional<std::string> agent_key)
    : master(network.add_node(
          "master", NodeRole::master,
          node_options("master-node", false, embedded::PasswordCipher::generate_key_hex(),
                       master_log_, master_commands))),
      agent(network.add_node(
          "branch", NodeRole::agent,
          node_options("agent-7", true,
                       agent_key.value_or(
                           master.platform().settings().get("PASSWORD_KEY").get<std::string>()),
                       agent_log_, agent_commands))) {
  // The network and the buses keep nothing unless asked; the tests read back what passed.
  constexpr std::size_t kKept = 10'000;
  // Asked for before a test can send anything. With nothing kept, passed_names would come back
  // empty and the message loops of expect_secret_kept would pass without looking at a single
  // message.
  network.keep_passed(kKept);
  master.platform().bus().keep_messages(kKept);
  agent.platform().bus().keep_messages(kKept);
  saved_agent(master, "master-node", true, "Master");
  saved_agent(master, "agent-7", false, "Branch office");
  saved_agent(agent, "agent-7", true, "Branch office");
  // Another connector first on the agent, so that the two nodes' ids for imap differ.
  host::Connector other;
  // Must be saved before the agent's imap. If the ids were equal, code that used one node's
  // connector id on the other would still find imap, and the tests would not notice.
  other.name = "smtp";
  other.version = "1.0.0";
  other.agent = "agent-7";
  agent.platform().records().save_connector(other);
  saved_imap(master, schema);
  saved_imap(agent, schema);
}

integrations::connectors::RemoteOperations TwoNodeTest::remote() const {
  // Built over the master's module on each call, so every operation a test starts this way begins
  // on the master and reaches the agent only through the network.
  return integrations::connectors::RemoteOperations(master.module());
}

host::Response TwoNodeTest::create_remotely(const std::string& config_id,
                                            const std::string& password) {
  // The connector is named by name and version, not by id, as its id differs between the nodes.
  // The password goes in as clear text, so a test can hand the same string to expect_secret_kept
  // afterwards.
  Value data = Value::object({{"config_id", config_id},
                              {"name", "mail " + config_id},
                              {"connector_name", "imap"},
                              {"connector_version", "2.1.0"},
                              {"agent", "agent-7"},
                              {"config", {{"host", "mail.example"}, {"password", password}}}});
  return remote().create_connector_config(data);
}

std::optional<host::Configuration> TwoNodeTest::configuration_on(EmbeddedNode& node,
                                                                 const std::string& config_id) {
  return node.platform().records().first_configuration_with_config_id(config_id);
}

TwoNodeTest::Value TwoNodeTest::password_on(EmbeddedNode& node, const std::string& config_id) {
  // value() throws when the node has no such configuration, so a test of the agent's copy must let
  // the message be delivered first. Decryption runs on the given node with that node's own key, on
  // a copy of the config.
  Value config = configuration_on(node, config_id).value().config;
  node.platform().utils().decrypt_password(config, schema);
  return config["password"];
}

host::Connector TwoNodeTest::connector_on(EmbeddedNode& node) {
  return node.platform().records().get_connector("imap", "2.1.0", "agent-7");
}

host::Configuration TwoNodeTest::saved_master_only_configuration() {
  host::Configuration configuration;
  configuration.config_id = "cfg-x";
  configuration.name = "ghost";
  // The id has to come from the master's own record of imap, since the agent's id for it is
  // another one.
  configuration.connector = connector_on(master).id;
  configuration.agent = "agent-7";
  configuration.remote_status = Value::object({{"status", "finished"}});
  // Written straight into the master's store rather than through remote(), so no request goes out
  // and the agent does not learn of it.
  master.platform().records().save_configuration(configuration);
  return configuration;
}

std::vector<std::string> TwoNodeTest::passed_names() const {
  std::vector<std::string> names;
  for (const auto& message : network.passed()) names.push_back(message.name);
  return names;
}

void TwoNodeTest::expect_secret_kept(const std::string& secret) {
  // The nodes are reference members, so the list holds their addresses to visit both without
  // copying them.
  for (EmbeddedNode* node : {&master, &agent}) {
    for (const auto& message : node->platform().bus().messages()) {
      EXPECT_EQ(message.fields.dump().find(secret), std::string::npos)
          << message.kind << ": " << message.fields.dump();
    }
  }
  // What crossed the network is checked apart from what each bus recorded; the message name only
  // labels a failure.
  for (const auto& message : network.passed()) {
    EXPECT_EQ(message.payload.dump().find(secret), std::string::npos) << message.name;
  }
  EXPECT_EQ(master_log().find(secret), std::string::npos) << master_log();
  EXPECT_EQ(agent_log().find(secret), std::string::npos) << agent_log();
}
