// The remote connector health check: the request record in progress, the health_check message,
// and the last known health of the configuration in the answer.
#include "tests/support/remote_request_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The seeded requests have rising times from 100 to 600, so each one that has to be ignored is
// newer than the one that should win for c-1.
class RemoteConnectorHealthCheckTest : public RemoteRequestTest {
 protected:
  void SetUp() override {
    // Earlier requests: only finished connector health checks of a configuration count, whatever
    // their connector and agent; the newest of them wins.
    seed("c-1", "health_check", {{"status", "finished"}}, {{"health", "old"}}, 100, connector.id);
    // A failed check counts as a completed one, since it has a result to report. Its time 200
    // beats 100, and another connector and agent do not rule it out.
    seed("c-1", "health_check", {{"status", "failed"}}, {{"health", "newest finished"}}, 200,
         connector.id + 40, "agent-other");
    // Newer than 200 but still in progress, with no result yet; if it were not left out, c-1 would
    // answer with a null health.
    seed("c-1", "health_check", {{"status", "in-progress"}}, nullptr, 300, connector.id);
    // Same configuration and finished, but another action: this row fails the test if the look-up
    // forgets to filter by action.
    seed("c-1", "execute_action", {{"status", "finished"}}, {{"health", "not a check"}}, 400,
         connector.id);
    seed("c-2", "health_check", {{"status", "finished"}}, {{"health", "other config"}}, 500,
         connector.id);
    seed("c-3", "health_check", {{"status", "in-progress"}}, nullptr, 600, connector.id);
    // Drops whatever was recorded while seeding, so that a test which expects no look-up at all
    // sees the health check's calls only.
    calls.clear();
  }

  // Stores a request directly, without the health check. The time is given by the caller, so which
  // request is newest does not depend on the clock or on the speed of the test.
  void seed(std::string configuration, std::string action, Value remote_status, Value result,
            std::int64_t modified, std::int64_t connector_id, std::string agent = "agent-r") {
    host::ExecuteAction request;
    request.connector = connector_id;
    request.configuration = std::move(configuration);
    request.agent = std::move(agent);
    request.action = std::move(action);
    request.remote_status = std::move(remote_status);
    request.result = std::move(result);
    request.modified = modified;
    platform.records().save_execute_action(request);
  }
};

// One saved request is the source of both expectations: the message is its rendering plus three
// keys, the answer its rendering plus the last known health.
TEST_F(RemoteConnectorHealthCheckTest, RecordsSendsAndAnswersWithTheLastKnownHealth) {
  struct Case {
    const char* config_id;
    // Holds the result of the earlier check and its modified time, or nothing when no earlier
    // check counts.
    std::optional<std::pair<Value, std::int64_t>> last_known;
  };
  const std::vector<Case> cases{
      {"c-1", std::make_pair(Value({{"health", "newest finished"}}), 200)},
      {"c-3", std::nullopt},  // only a check still in progress
      {"c-9", std::nullopt},  // never checked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config_id);
    platform.bus().clear();
    const auto request = request_to("/api/health/");
    const auto answer =
        remote().connector_health_check(c.config_id, "splunk", "2.1.0", &request, "agent-r");

    // The new request is taken to be the last one listed, after the six seeded ones and those of
    // earlier rounds.
    const auto saved = requests().back();
    EXPECT_EQ(saved.connector, connector.id);
    EXPECT_EQ(saved.configuration, c.config_id);
    EXPECT_EQ(saved.agent, "agent-r");
    EXPECT_EQ(saved.remote_status, Value({{"status", "in-progress"}}));
    EXPECT_EQ(saved.action, "health_check");

    Value expected_payload = rendered(saved);
    expected_payload["connector_name"] = "splunk";
    expected_payload["connector_version"] = "2.1.0";
    // The agent is given the id of the saved record, so the record has to be saved before the
    // message can be built.
    expected_payload["request_id"] = saved.id;
    EXPECT_EQ(
        sent_payload("health_check", "receiveRemoteConnectorExecutionRequest", "GET", "agent-r")
            .dump(),
        expected_payload.dump());

    // Starts again from the plain rendering: the connector name, version and request_id belong to
    // the message and must not show up in the answer.
    Value expected_body = rendered(saved);
    // Without an earlier check the two keys are missing altogether; they are not sent as null. For
    // c-1 they hold the "newest finished" result and 200.
    if (c.last_known) {
      expected_body["last_known_health_status"] = c.last_known->first;
      expected_body["last_known_health_status_time"] = c.last_known->second;
    }
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.body);
    EXPECT_EQ(answer.body->dump(), expected_body.dump());
  }
}

// Pins the order of look-up first, save second. The configuration c-9 has no seeded request, so
// the only thing a wrong order could find is the new request itself.
TEST_F(RemoteConnectorHealthCheckTest, ANewCheckIsNeverItsOwnLastKnownHealth) {
  // With a host whose in-progress state is not the literal that new requests carry, a look-up
  // after the save would report the new request itself.
  Value states = platform.constants().get("REMOTE_STATUS");
  // The look-up takes the state to leave out from this constant, while new requests are saved with
  // the literal "in-progress". With "pending" here the filter no longer hides the new request, and
  // only the order does.
  states["in_progress"] = "pending";
  platform.constants().set("REMOTE_STATUS", states);
  const auto answer = remote().connector_health_check("c-9", "splunk", "2.1.0", nullptr, "agent-r");
  EXPECT_FALSE(answer.body->contains("last_known_health_status"));
  EXPECT_FALSE(answer.body->contains("last_known_health_status_time"));
}

// Version 9.9.9 matches no connector. The connector is resolved first, so neither the look-up of
// earlier checks nor the save takes place.
TEST_F(RemoteConnectorHealthCheckTest, NoSuchConnectorIsRefusedBeforeAnythingIsRecorded) {
  const auto before = requests();
  EXPECT_THROW(remote().connector_health_check("c-1", "splunk", "9.9.9", nullptr, "agent-r"),
               host::Connector::DoesNotExist);
  EXPECT_EQ(requests().size(), before.size());
  EXPECT_TRUE(calls.calls_named("records.latest_execute_action").empty());
  EXPECT_TRUE(broadcasts().empty());
}

// A request saved but never sent is answered as the agent answers one it cannot check, so that no
// request stays in progress.
TEST_F(RemoteConnectorHealthCheckTest, AFailureReachesTheCallerAndEndsARequestNeverSent) {
  struct Case {
    const char* call;
    const char* error_type;
    bool saved;
  };
  const std::vector<Case> cases{
      {"records.latest_execute_action", "DataLayerError", false},
      {"execute_action_serializer.is_valid", "ValidationError", false},
      {"execute_action_serializer.save", "DataLayerError", false},
      {"records.first_agent", "DataLayerError", true},
      {"utils.broadcast_message", "Error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    platform.bus().clear();
    const auto before = requests().size();
    fail_next(c.call, c.error_type);
    EXPECT_THROW(remote().connector_health_check("c-1", "splunk", "2.1.0", nullptr, "agent-r"),
                 std::exception);
    EXPECT_EQ(requests().size(), before + (c.saved ? 1 : 0));
    if (c.saved) {
      EXPECT_EQ(requests().back().remote_status, Value({{"status", "failed"}}));
      EXPECT_EQ(requests().back().result["_status"], false);
      EXPECT_EQ(requests().back().result["status"]["status"], "disconnected");
    }
    EXPECT_TRUE(broadcasts().empty());
  }
}

// The default agent is fixed once, at load. Changing SELF_ID afterwards to "agent-r", which also
// has a matching connector, must not redirect the check.
TEST_F(RemoteConnectorHealthCheckTest, TheDefaultAgentIsThisNodeAsItWasWhenTheModuleLoaded) {
  host::Connector own = connector;
  // The copy still carries the id of the existing connector. Clearing it lets the copy be stored
  // as a second record, whose own id the answer must then name.
  own.id = 0;
  own.agent = "self-agent";
  own = add_connector(own);
  platform.settings().set("SELF_ID", "agent-r");
  const auto answer = remote().connector_health_check("c-1", "splunk", "2.1.0");

  EXPECT_EQ((*answer.body)["connector"], own.id);
  EXPECT_EQ((*answer.body)["agent"], "self-agent");
  EXPECT_EQ(broadcasts().at(0).fields["target"], "self-agent");
}

}  // namespace
