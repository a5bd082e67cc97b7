// Requests from the master delivered twice at once to one agent: real threads through the agent's
// receiver on the embedded store, many rounds each, so that an unguarded look-up before a save or
// a delete shows. These tests also run under ThreadSanitizer (the "race" label).
#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_node/agent_receiver.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "tests/support/race_support.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
using host::Value;
using integrations::embedded_node::AgentReceiver;
using integrations::embedded_node::EmbeddedNode;

constexpr int kRounds = 200;

embedded::EmbeddedHostOptions agent_options() {
  embedded::EmbeddedHostOptions options = race_support::quiet_node_options();
  options.settings = Value::object({{"SELF_ID", "agent-7"},
                                    {"LW_AGENT", true},
                                    {"PASSWORD_KEY", embedded::PasswordCipher::generate_key_hex()},
                                    {"DATABASE", ":memory:"}});
  return options;
}

class AgentRaceTest : public ::testing::Test {
 protected:
  AgentRaceTest() {
    node.platform().bus().keep_messages(64);  // a round's messages, read back before the next round
    host::Agent agent;
    agent.agent_id = "agent-7";
    agent.is_local = true;
    node.platform().records().save_agent(agent);
  }

  host::Connector add_connector(const std::string& name) {
    host::Connector connector;
    connector.name = name;
    connector.version = "1.0.0";
    connector.agent = "agent-7";
    connector.status = "Completed";
    connector.config_schema = {{"fields", {{{"name", "host"}, {"type", "text"}}}}};
    node.platform().records().save_connector(connector);
    return connector;
  }

  // A request as the master sends it: the connector by name and version, the copy by config_id.
  static Value request(const host::Connector& connector, const std::string& config_id) {
    return {{"config_id", config_id},
            {"name", config_id},
            {"config", {{"host", "mail.example"}}},
            {"connector_name", connector.name},
            {"connector_version", connector.version},
            {"agent", "agent-7"}};
  }

  // Delivers `name` with `payload` twice, on two threads released at the same moment.
  void delivered_twice(const std::string& name, const Value& payload) {
    std::latch start(2);
    auto deliver = [&] {
      start.arrive_and_wait();
      receiver.receive(name, payload);
    };
    std::thread one(deliver);
    std::thread two(deliver);
    one.join();
    two.join();
  }

  // The states of the acknowledgements `name` the agent sent, in order, and forgets them.
  std::vector<std::string> acknowledged(const std::string& name) {
    std::vector<std::string> states;
    for (const auto& message : node.platform().bus().messages()) {
      if (message.kind == "broadcast" && message.fields["name"] == name) {
        states.push_back(message.fields["payload"]["status"]["status"].get<std::string>());
      }
    }
    node.platform().bus().clear();
    return states;
  }

  std::vector<host::Configuration> copies(const std::string& config_id) {
    return node.platform().records().configurations_with_config_id_and_agent(config_id, "agent-7");
  }

  std::int64_t count_of(const host::Connector& connector) {
    return node.platform().records().get_connector_by_id(connector.id).config_count;
  }

  EmbeddedNode node{agent_options()};
  AgentReceiver receiver{node};
};

TEST_F(AgentRaceTest, TwoCreatesOfOneConfigIdLeaveOneCopyCountedOnce) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const host::Connector connector = add_connector("created-twice-" + std::to_string(round));
    const std::string config_id = "created-" + std::to_string(round);

    delivered_twice("configure_connector", request(connector, config_id));

    EXPECT_EQ(copies(config_id).size(), 1u);
    EXPECT_EQ(count_of(connector), 1);
    EXPECT_EQ(acknowledged("configure_connector_ack"),
              (std::vector<std::string>{"finished", "finished"}));
  }
}

TEST_F(AgentRaceTest, TwoRemovalsOfOneCopyDeleteItOnceAndBothFinish) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const host::Connector connector = add_connector("removed-twice-" + std::to_string(round));
    const std::string config_id = "removed-" + std::to_string(round);
    receiver.receive("configure_connector", request(connector, config_id));
    ASSERT_EQ(count_of(connector), 1);
    node.platform().bus().clear();

    delivered_twice("configuration_removed", request(connector, config_id));

    EXPECT_TRUE(copies(config_id).empty());
    EXPECT_EQ(count_of(connector), 0);
    EXPECT_EQ(acknowledged("configuration_removed_ack"),
              (std::vector<std::string>{"finished", "finished"}));
  }
}

}  // namespace
