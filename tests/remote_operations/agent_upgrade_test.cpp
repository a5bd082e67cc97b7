// The remote agent upgrade: the request record in progress, the agent_upgrade_request message
// with the upgrade file and this node's release version, and the refusal of an unknown agent.
#include "tests/support/remote_request_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class AgentUpgradeTest : public RemoteRequestTest {
 protected:
  // Bytes that are not text: a zero and a byte above 127.
  const Value upgrade_file = Value::binary(std::vector<std::uint8_t>{0x00, 0xff, 'P', 'K'});
};

TEST_F(AgentUpgradeTest, RecordsTheUpgradeAndSendsTheFileWithThisNodesVersion) {
  for (const char* release : {"7.3.0", "7.4.0"}) {
    SCOPED_TRACE(release);
    platform.settings().set("RELEASE_VERSION", release);
    platform.bus().clear();
    calls.clear();
    const auto answer = remote().agent_upgrade("agent-r", upgrade_file, "h-1");

    const auto saved = requests().back();
    EXPECT_EQ(saved.agent, "agent-r");
    EXPECT_EQ(saved.remote_status, "in-progress");
    EXPECT_EQ(saved.action, "agent_upgrade_request");
    EXPECT_EQ(saved.connector, std::nullopt);
    EXPECT_EQ(saved.configuration, nullptr);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body->dump(), rendered(saved).dump());

    Value expected = rendered(saved);
    expected["request_id"] = saved.id;
    expected["upgrade_file_content"] = upgrade_file;
    expected["hkey"] = "h-1";
    expected["master_version"] = release;
    expected["name"] = "remote one";
    // The module hands the bytes on as they are; the bus carries them as base64 text.
    const auto send = calls.calls_named("utils.broadcast_message");
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(send[0].arguments.at(0), expected);
    expected["upgrade_file_content"] = "AP9QSw==";
    EXPECT_EQ(sent_payload("agent_upgrade_request", "receiveRemoteInstanceUpgradeRequest", nullptr,
                           "agent-r")
                  .dump(),
              expected.dump());
  }
}

TEST_F(AgentUpgradeTest, AnAgentIdThatNoAgentHasIsRefusedBeforeAnythingIsRecorded) {
  EXPECT_THROW(remote().agent_upgrade("ghost", upgrade_file, "h-1"), host::Agent::DoesNotExist);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(broadcasts().empty());
}

TEST_F(AgentUpgradeTest, AFailureReachesTheCallerAndKeepsWhatWasSaved) {
  struct Case {
    const char* call;
    const char* error_type;
    bool saved;
  };
  const std::vector<Case> cases{
      {"execute_action_serializer.is_valid", "ValidationError", false},
      {"settings.get", "MissingNameError", true},
      {"utils.broadcast_message", "Error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const auto before = requests().size();
    fail_next(c.call, c.error_type);
    EXPECT_THROW(remote().agent_upgrade("agent-r", upgrade_file, "h-1"), std::exception);
    EXPECT_EQ(requests().size(), before + (c.saved ? 1 : 0));
    EXPECT_TRUE(broadcasts().empty());
  }
}

}  // namespace
