// The agent health check on this node: the health of a known agent written into the caller's
// data and acknowledged, and the bodiless 404 for an agent not known here.
#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// Drives agent_health_check on a seeded node and inspects two results: the returned variant, which
// holds a health mapping or a response, and the mapping passed in, which the call changes in
// place. SetUp stores agent-7 and a release version, then clears the recorded calls so that the
// tests see what they caused themselves. A known agent's data is compared with the broadcast,
// while an unknown agent must cause neither a change nor a broadcast.
class LocalAgentHealthCheckTest : public ModuleTest {
 protected:
  void SetUp() override {
    add_agent("agent-7", true, "seven");
    platform.settings().set("RELEASE_VERSION", "7.3.0");
    calls.clear();
  }
};

TEST_F(LocalAgentHealthCheckTest, AKnownAgentGetsThisNodesHealthInItsDataAndOnTheBus) {
  Value data = {{"_status", false}, {"agent", "agent-7"}, {"status", "stale"}, {"probe", 3}};
  const auto before = platform.runtime().now_seconds();
  const auto result = self().agent_health_check(data);
  const auto after = platform.runtime().now_seconds();

  const auto* health = std::get_if<Value>(&result);
  ASSERT_NE(health, nullptr);
  ASSERT_TRUE(health->contains("sync_time") && (*health)["sync_time"].is_number_integer());
  const auto sync_time = (*health)["sync_time"].get<std::int64_t>();
  EXPECT_GE(sync_time, before);
  EXPECT_LE(sync_time, after);
  const Value expected_health = {{"version", "7.3.0"},
                                 {"sync_time", sync_time},
                                 {"health_status", {{"status", "Agent Available"}}}};
  EXPECT_EQ(*health, expected_health);

  // Existing keys keep their places; "status" is the very health mapping returned.
  const Value expected = {
      {"_status", true}, {"agent", "agent-7"}, {"status", *health}, {"probe", 3}};
  EXPECT_EQ(data, expected);
  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields["payload"], expected);
  EXPECT_EQ(sent[0].fields["name"], "agent_health_check_ack");
  EXPECT_EQ(sent[0].fields["method"], "receiveRemoteConnectorExecutionRequest");
  EXPECT_EQ(sent[0].fields["verb"], "GET");
  EXPECT_EQ(sent[0].fields["target"], "agent-7");
}

TEST_F(LocalAgentHealthCheckTest, AnAgentNotKnownHereIsAnsweredNotFoundWithoutABody) {
  // The inputs name an unknown agent, no agent and a null agent; the last also carries a status
  // that has to survive the refusal.
  for (const Value& given : {Value({{"agent", "ghost"}}), Value({{"probe", 1}}),
                             Value({{"agent", nullptr}, {"status", "kept"}})}) {
    SCOPED_TRACE(given.dump());
    Value data = given;
    const auto result = self().agent_health_check(data);
    const auto* answer = std::get_if<host::Response>(&result);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->status, 404);
    EXPECT_FALSE(answer->body.has_value());
    EXPECT_EQ(data, given);
    EXPECT_TRUE(broadcasts().empty());
  }
}

TEST_F(LocalAgentHealthCheckTest, AFailedSendReachesTheCallerWithTheDataAlreadyWritten) {
  plan_fault("utils.broadcast_message", 1, "Error", "bus unavailable");
  Value data = {{"agent", "agent-7"}};
  EXPECT_THROW(self().agent_health_check(data), std::runtime_error);
  // Nothing is rolled back: a caller that catches the error holds data with a true _status
  // although the send failed.
  EXPECT_EQ(data["_status"], true);
  EXPECT_EQ(data["status"]["version"], "7.3.0");
}

}  // namespace
