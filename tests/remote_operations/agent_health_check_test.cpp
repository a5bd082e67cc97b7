// The remote agent health check: the request record in progress under the health_check action,
// the agent_health_check message, and the refusal of an agent that no record names.
#include "tests/support/remote_request_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

using RemoteAgentHealthCheckTest = RemoteRequestTest;

TEST_F(RemoteAgentHealthCheckTest, RecordsAndSendsTheCheckOfTheNamedOrThisAgent) {
  // SELF_ID is read at the call, not at load.
  platform.settings().set("SELF_ID", "agent-r");
  for (const Value& data : {Value({{"agent", "agent-r"}, {"other", 1}}), Value::object()}) {
    SCOPED_TRACE(data.dump());
    platform.bus().clear();
    const Value result = remote().agent_health_check(data);

    const auto saved = requests().back();
    EXPECT_EQ(saved.connector, std::nullopt);
    EXPECT_EQ(saved.configuration, nullptr);
    EXPECT_EQ(saved.agent, "agent-r");
    EXPECT_EQ(saved.remote_status, Value({{"status", "in-progress"}}));
    // Recorded under the connector check's action, sent under the agent check's.
    EXPECT_EQ(saved.action, "health_check");
    EXPECT_EQ(result.dump(), rendered(saved).dump());

    Value expected_payload = rendered(saved);
    expected_payload["request_id"] = saved.id;
    EXPECT_EQ(sent_payload("agent_health_check", "receiveRemoteConnectorExecutionRequest", "GET",
                           "agent-r")
                  .dump(),
              expected_payload.dump());
  }
}

TEST_F(RemoteAgentHealthCheckTest, AnAgentIdThatNoAgentHasIsRefusedBeforeAnythingIsRecorded) {
  for (const Value& data : {Value({{"agent", "ghost"}}), Value({{"agent", nullptr}})}) {
    SCOPED_TRACE(data.dump());
    EXPECT_THROW(remote().agent_health_check(data), host::Agent::DoesNotExist);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(broadcasts().empty());
  }
}

TEST_F(RemoteAgentHealthCheckTest, AFailureReachesTheCallerAndKeepsWhatWasSaved) {
  struct Case {
    const char* call;
    const char* error_type;
    bool saved;
  };
  const std::vector<Case> cases{
      {"records.first_agent", "DataLayerError", false},
      {"execute_action_serializer.is_valid", "ValidationError", false},
      {"execute_action_serializer.data", "Error", true},
      {"utils.broadcast_message", "Error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const auto before = requests().size();
    fail_next(c.call, c.error_type);
    EXPECT_THROW(remote().agent_health_check({{"agent", "agent-r"}}), std::exception);
    EXPECT_EQ(requests().size(), before + (c.saved ? 1 : 0));
    EXPECT_TRUE(broadcasts().empty());
  }
}

}  // namespace
