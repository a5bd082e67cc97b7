// Requests and acknowledgements of the same kind side by side on the master: real threads on the
// embedded store, many rounds each, so that an unguarded read-then-write shows as a second copy,
// a second record or a count of 2. These tests also run under ThreadSanitizer (the "race" label).
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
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
using integrations::connectors::ConnectorsModule;
using integrations::connectors::RemoteOperations;
using integrations::connectors::SelfOperations;

using race_support::side_by_side;

// Each round builds the contended name or config id from its number, so records left by earlier
// rounds can neither satisfy nor upset the checks of a later one.
constexpr int kRounds = 200;
const char* const kAgent = "agent-7";

class MasterRaceTest : public ::testing::Test {
 protected:
  MasterRaceTest() : platform(race_support::quiet_node_options()), module(platform.host()) {
    platform.bus().keep_messages(64);  // a round's messages, read back before the next round
    host::Agent agent;
    agent.agent_id = kAgent;
    agent.name = "Branch office";
    platform.records().save_agent(agent);
  }

  // A connector installed on the remote agent, its last remote operation finished.
  host::Connector add_connector(const std::string& name) {
    // config_count is left alone here: the later expectations of 0 and 1 rely on a new connector
    // starting uncounted.
    host::Connector connector;
    connector.name = name;
    connector.version = "1.0.0";
    connector.agent = kAgent;
    connector.status = "Completed";
    connector.remote_status = {{"status", "finished"}};
    platform.records().save_connector(connector);
    // Returned after the save, because count_of finds the record again by this connector's id.
    return connector;
  }

  // Gives back the whole list rather than one record, so a duplicate shows as a size of 2 instead
  // of hiding behind the first match.
  std::vector<host::Configuration> copies_of(const std::string& config_id) {
    return platform.records().configurations_with_config_id_and_agent(config_id, kAgent);
  }

  // Reads the record afresh by id. The connector passed in is a snapshot from before the race, and
  // its own config_count would be stale.
  std::int64_t count_of(const host::Connector& connector) {
    return platform.records().get_connector_by_id(connector.id).config_count;
  }

  // Sees only what the bus still keeps, so a test that expects an exact number has to clear the
  // bus before its round.
  std::size_t sent(const std::string& name) {
    std::size_t found = 0;
    for (const auto& message : platform.bus().messages_of_kind("broadcast")) {
      found += message.fields["name"] == name ? 1 : 0;
    }
    return found;
  }

  // Declared before the module, which is built from platform.host(): members are constructed in
  // this order and destroyed in reverse, so the host outlives the module that uses it.
  embedded::EmbeddedHost platform;
  ConnectorsModule module;
};

// Races 400 pairs of calls, 200 for each starting state. With the copy held, the danger is that
// both calls count it; without it, that both also insert it.
TEST_F(MasterRaceTest, TwoFinishedCreateAcknowledgementsOfOneCopyMakeOneCopyCountedOnce) {
  const Value finished = {{"status", "finished"}, {"message", "configured"}};
  // Whether the master already holds the copy, as the remote create left it, or lacks it.
  for (const bool held : {true, false}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(held ? "held" : "not held") + ", round " + std::to_string(round));
      // The prefix keeps the two passes apart: round 5 uses "held-5" in the first and "new-5" in
      // the second, so the second pass really starts without a copy.
      const std::string suffix = (held ? "held-" : "new-") + std::to_string(round);
      const host::Connector connector = add_connector("acked-twice-" + suffix);
      const std::string config_id = "cfg-" + suffix;
      if (held) {
        Value request = {{"config_id", config_id},
                         {"name", config_id},
                         {"connector_name", connector.name},
                         {"connector_version", connector.version},
                         {"agent", kAgent},
                         {"config", Value::object()}};
        // The create leaves the copy uncounted, so both passes start from a count of 0 and must
        // end at 1.
        ASSERT_EQ(RemoteOperations(module).create_connector_config(request).status, 200);
      }
      const Value payload = {{"config_id", config_id},
                             {"name", config_id},
                             {"agent", kAgent},
                             {"config", Value::object()},
                             {"connector_name", connector.name},
                             {"connector_version", connector.version}};
      // Each thread works on its own copy of the payload and its own SelfOperations, which leaves
      // the module and its store as the contended state.
      auto acknowledge = [&] {
        Value data = payload;
        SelfOperations(module).connector_config_ack(data, finished, "POST");
      };

      side_by_side(acknowledge, acknowledge);

      // An ASSERT, since the next line indexes the first copy and must not run on an empty list.
      ASSERT_EQ(copies_of(config_id).size(), 1u);
      EXPECT_EQ(copies_of(config_id)[0].remote_status, finished);
      EXPECT_EQ(count_of(connector), 1);
    }
  }
}

TEST_F(MasterRaceTest, TwoRemoteInstallsOfOneConnectorMakeOneRecordAndSendOneRequest) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The request's name is the same in each round, so without this the second round would find 2
    // install requests even when the module behaves.
    platform.bus().clear();
    const std::string name = "installed-twice-" + std::to_string(round);
    auto install = [&] {
      Value data = {{"name", name},
                    {"version", "1.0.0"},
                    {"agent", kAgent},
                    {"rpm_name", "tarvo-connector-" + name}};
      RemoteOperations(module).connector_install(data);
    };

    // Either call may come first, so their answers are ignored and only the resulting record and
    // request are checked.
    side_by_side(install, install);

    EXPECT_EQ(platform.records().connectors_matching(name, "1.0.0", kAgent).size(), 1u);
    EXPECT_EQ(sent("install_connector"), 1u);
  }
}

TEST_F(MasterRaceTest, TwoRemoteCreatesOfOneConfigIdMakeOneMasterCopy) {
  // One connector serves all the rounds, so a create that wrongly counted its copy would show at
  // once and stay visible in later rounds.
  const host::Connector connector = add_connector("configured-twice");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string config_id = "created-twice-" + std::to_string(round);
    auto create = [&] {
      Value data = {{"config_id", config_id},
                    {"name", config_id},
                    {"connector_name", connector.name},
                    {"connector_version", connector.version},
                    {"agent", kAgent},
                    {"config", Value::object()}};
      RemoteOperations(module).create_connector_config(data);
    };

    side_by_side(create, create);

    ASSERT_EQ(copies_of(config_id).size(), 1u);
    // Neither create has been acknowledged: the copy is not counted yet.
    EXPECT_EQ(count_of(connector), 0);
  }
}

}  // namespace
