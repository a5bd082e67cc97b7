// Requests of the same kind side by side on one node: real threads on the embedded store, many
// rounds each, so that an unguarded read-then-write between them shows. Each round starts both
// requests together and then checks what the store holds. These tests also run under
// ThreadSanitizer (the "race" label).
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "tests/support/race_support.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <atomic>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
using host::Value;
using integrations::connectors::ConnectorsModule;
using integrations::connectors::SelfOperations;

using race_support::side_by_side;

// Repeats per test, all on one node, so what one round leaves in the store is still there in the
// next. The connector names therefore carry the round number, such as "deleted-twice-7"; the fixed
// ids "c-1" and "late" can be reused because their rows must be gone at the end of each round.
constexpr int kRounds = 200;

// gtest builds this fixture anew for each test, so tests share nothing, while the rounds inside
// one test share the node. platform is declared before module because the module is built on
// platform.host() and has to be destroyed first.
class NodeRaceTest : public ::testing::Test {
 protected:
  // The members are initialised in the order they are declared, so self_agent already has its
  // value when the body uses it. The agent is stored here, before any connector names it.
  NodeRaceTest() : platform(race_support::quiet_node_options()), module(platform.host()) {
    host::Agent agent;
    agent.agent_id = self_agent;
    agent.is_local = true;
    platform.records().save_agent(agent);
  }

  // Each call builds its own SelfOperations, so two requests side by side share only the module
  // and the node beneath it, and that is where they have to be kept apart.
  SelfOperations self() { return SelfOperations(module); }

  // config_count is stored as given and is not worked out from the rows. A test that adds one
  // configuration has to pass 1, or its later check of the count starts from a wrong number.
  host::Connector add_connector(const std::string& name, std::int64_t config_count = 0) {
    host::Connector connector;
    connector.name = name;
    connector.version = "1.0.0";
    connector.agent = self_agent;
    connector.status = "Completed";
    connector.config_count = config_count;
    platform.records().save_connector(connector);
    return connector;
  }

  // Saves the row alone and leaves the owner's count as it is, which is why the tests pair it with
  // a matching config_count in add_connector.
  host::Configuration add_configuration(const host::Connector& owner, const std::string& id) {
    host::Configuration configuration;
    configuration.config_id = id;
    configuration.connector = owner.id;
    configuration.agent = owner.agent;
    platform.records().save_configuration(configuration);
    return configuration;
  }

  // Returns a new Value each time, so that each thread can be given a request of its own.
  Value create_request(const host::Connector& owner, const std::string& config_id,
                       bool is_default) {
    return {{"connector", owner.id},
            {"config_id", config_id},
            {"name", config_id},
            {"default", is_default},
            {"config", Value::object()}};
  }

  std::vector<host::Configuration> configurations_of(const host::Connector& owner) {
    return platform.records().configurations_of_connector(owner.id);
  }

  const std::string self_agent = "self-agent";
  embedded::EmbeddedHost platform;
  ConnectorsModule module;
};

// The count starts at 1 for the one row. A delete that counts down without having removed the row
// itself would take it from 1 to 0 and then to -1, so the expected 0 shows that only one of the
// two counted.
TEST_F(NodeRaceTest, TwoDeletesOfOneConfigurationRemoveItAndCountItDownOnce) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const host::Connector connector = add_connector("deleted-twice-" + std::to_string(round), 1);
    const host::Configuration stored = add_configuration(connector, "c-1");
    // Each request gets its own copy of the record, so the threads meet only in the store and not
    // in a shared object.
    host::Configuration first_copy = stored;
    host::Configuration second_copy = stored;
    std::optional<host::Response> first;
    std::optional<host::Response> second;

    // Each optional is written by one thread and read only after side_by_side has returned, so the
    // results need no lock.
    side_by_side([&] { first = self().delete_connector_config(first_copy); },
                 [&] { second = self().delete_connector_config(second_copy); });

    EXPECT_TRUE(configurations_of(connector).empty());
    EXPECT_EQ(platform.records().get_connector_by_id(connector.id).config_count, 0);
    // One delete removed the row; the other found it gone, which is what it asked for.
    EXPECT_EQ(first->status, 204);
    EXPECT_EQ(second->status, 204);
  }
}

// Here the loser is told so: unlike the direct delete, where both requests answer 204, the
// acknowledgement that comes too late throws DoesNotExist.
TEST_F(NodeRaceTest, TwoRemovalAcknowledgementsOfOneConfigurationCountItDownOnce) {
  const Value finished = {{"status", "finished"}};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const host::Connector connector =
        add_connector("acknowledged-twice-" + std::to_string(round), 1);
    const std::string config_id = "acknowledged-" + std::to_string(round);
    add_configuration(connector, config_id);
    const Value data = {{"config_id", config_id}};
    // Atomic because the same lambda runs on both threads, and a wrong outcome in which both throw
    // has to be counted as 2 and not lost.
    std::atomic<int> unknown = 0;
    auto acknowledge = [&] {
      try {
        self().delete_connector_config_ack(data, finished);
      } catch (const host::Configuration::DoesNotExist&) {
        ++unknown;
      }
    };

    side_by_side(acknowledge, acknowledge);

    EXPECT_TRUE(configurations_of(connector).empty());
    EXPECT_EQ(platform.records().get_connector_by_id(connector.id).config_count, 0);
    // The later of the two finds nothing left to remove, at its look-up or at its delete.
    EXPECT_EQ(unknown, 1);
  }
}

// Both creates ask to be the default, and both must succeed. Whichever comes later has to take the
// default over from the earlier one, so two rows remain with one default between them.
TEST_F(NodeRaceTest, TwoDefaultCreatesLeaveOneDefault) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const host::Connector connector = add_connector("defaults-" + std::to_string(round));
    // A config_id names one configuration on the node: each round's are its own.
    Value first_request = create_request(connector, "first-" + std::to_string(round), true);
    Value second_request = create_request(connector, "second-" + std::to_string(round), true);
    std::optional<host::Response> first;
    std::optional<host::Response> second;

    side_by_side([&] { first = self().create_connector_config(first_request); },
                 [&] { second = self().create_connector_config(second_request); });

    ASSERT_EQ(first->status, 201);
    ASSERT_EQ(second->status, 201);
    const auto configurations = configurations_of(connector);
    int defaults = 0;
    for (const auto& configuration : configurations) defaults += configuration.is_default ? 1 : 0;
    EXPECT_EQ(defaults, 1);
    // The count is compared with the rows actually stored, so an increment lost between the two
    // creates shows up as 1 against 2.
    EXPECT_EQ(platform.records().get_connector_by_id(connector.id).config_count,
              static_cast<std::int64_t>(configurations.size()));
  }
}

// Either order is allowed. If the create comes first, the deletion has to take the new
// configuration along; if the deletion comes first, the create must not store a row. The create's
// own answer depends on the order and is not checked.
TEST_F(NodeRaceTest, CreateBesideTheConnectorsDeletionLeavesNoConfigurationWithoutConnector) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    host::Connector connector = add_connector("vanishing-" + std::to_string(round));
    // Built before the threads start, so the create does not read connector while the deletion is
    // working on it.
    Value request = create_request(connector, "late", false);
    std::optional<host::Response> created;
    std::optional<host::Response> deleted;

    side_by_side([&] { created = self().create_connector_config(request); },
                 [&] { deleted = self().connector_detail_delete(connector, false); });

    ASSERT_EQ(deleted->status, 204);
    EXPECT_TRUE(configurations_of(connector).empty());
    // Searches the whole store and not just this connector's rows, so a configuration left with no
    // connector id at all is found too.
    for (const auto& configuration : platform.records().all_configurations()) {
      EXPECT_TRUE(configuration.connector &&
                  platform.records().connector_exists(*configuration.connector))
          << configuration.config_id << " names a connector that is gone";
    }
  }
}

// One install has to register the connector and start the background work; the other has to see
// that registration and answer that an install is already under way.
TEST_F(NodeRaceTest, TwoInstallsOfOneConnectorStartOneInstall) {
  const std::string in_progress =
      "Connector you are trying to install is already in progress state";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "twice-" + std::to_string(round);
    const Value request = {{"rpm_name", "tarvo-connector-" + name + "-1.0.0"},
                           {"name", name},
                           {"version", "1.0.0"},
                           {"agent", self_agent}};
    Value first_request = request;
    Value second_request = request;
    // The list of started threads grows over the rounds, so the check below compares with its size
    // before this round instead of with a fixed number.
    const auto starts_before = platform.threads().started().size();
    std::optional<host::Response> first;
    std::optional<host::Response> second;

    side_by_side([&] { first = *self().connector_install(first_request); },
                 [&] { second = *self().connector_install(second_request); });

    EXPECT_EQ(platform.records().connectors_matching(name, "1.0.0", self_agent).size(), 1U);
    EXPECT_EQ(platform.threads().started().size(), starts_before + 1);
    const std::string first_message = first->body->at("message").get<std::string>();
    const std::string second_message = second->body->at("message").get<std::string>();
    // rfind with position 0 looks only at the start of the text, so each comparison is a prefix
    // test that counts as 1 or 0. The sum must be 1: a sum of 0 means both installs went ahead,
    // and 2 means that neither did.
    EXPECT_EQ(
        (first_message.rfind(in_progress, 0) == 0) + (second_message.rfind(in_progress, 0) == 0), 1)
        << first_message << " / " << second_message;
  }
}

}  // namespace
