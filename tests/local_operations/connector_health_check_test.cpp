// The connector health check on this node: the check with a named or the default configuration,
// the four payload shapes answered and acknowledged, and the hand-over to the active primary.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class LocalConnectorHealthCheckTest : public LifecycleTest {
 protected:
  void SetUp() override {
    host::Connector record;
    record.name = "splunk";
    record.version = "2.1.0";
    record.agent = "agent-7";
    // The connector is inactive, yet its check is run in these tests: the flag does not hold a
    // health check back.
    record.active = false;
    record.metadata = {{"ingestion_modes", {"notification"}}};
    record.config_schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
    connector = add_connector(record);
    add_main_configuration(connector);
    host::Configuration fallback;
    fallback.config_id = "c-2";
    fallback.name = "fallback";
    fallback.is_default = true;
    fallback.connector = connector.id;
    fallback.agent = connector.agent;
    // Stored encrypted under the connector's schema, so the check sees "other" only if the
    // configuration was decrypted on the way.
    fallback.config = encrypt(connector.config_schema, {{"password", "other"}});
    add_configuration(fallback);
    code = script_code(connector);
    // The check's own "name" is overwritten in its place.
    code->set_result("verify_health", {{"status", "Available"}, {"name", "stale"}});
    calls.clear();
  }

  // The one health_check_ack sent: its payload, and its target's agent_id (or none).
  void expect_acknowledged(const Value& payload, const Value& target) {
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields["payload"], payload);
    EXPECT_EQ(sent[0].fields["name"], "health_check_ack");
    EXPECT_EQ(sent[0].fields["method"], "receiveRemoteConnectorExecutionRequest");
    EXPECT_EQ(sent[0].fields["verb"], "GET");
    EXPECT_EQ(sent[0].fields["target"], target);
  }

  host::Connector connector;
  // Scripted in place of the connector's own code: a test sets the result or error of
  // "verify_health" and reads back the arguments it was called with.
  std::shared_ptr<integrations::test_host::ScriptedConnectorCode> code;
};

TEST_F(LocalConnectorHealthCheckTest, ChecksWithTheNamedOrTheDefaultConfiguration) {
  struct Case {
    Value config_id;
    Value asked_for;
    std::string used;
    std::string password;
  };
  const std::vector<Case> cases{
      {.config_id = "c-1", .asked_for = "c-1", .used = "c-1", .password = "s3cret"},
      {.config_id = nullptr, .asked_for = "get_default_config", .used = "c-2", .password = "other"},
      {.config_id = "", .asked_for = "get_default_config", .used = "c-2", .password = "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config_id.dump());
    platform.bus().clear();
    calls.clear();
    const auto answer =
        self().connector_health_check(c.config_id, "splunk", "2.1.0", nullptr, "agent-7", "r-9");

    const auto fetch = calls.calls_named("utils.get_configuration");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0].arguments.at(0), Value({{"conn_id", connector.id},
                                               {"config_id", c.asked_for},
                                               {"decrypt", true},
                                               {"config_schema", connector.config_schema}}));
    const auto checked = code->calls_of("verify_health");
    ASSERT_FALSE(checked.empty());
    EXPECT_EQ(checked.back().arguments.at(0)["password"], c.password);
    EXPECT_EQ(checked.back().arguments.at(1), false);

    const Value expected = {{"status", "Available"}, {"name", "splunk"}, {"version", "2.1.0"},
                            {"config_id", c.used},   {"_status", true},  {"request_id", "r-9"}};
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.body);
    EXPECT_EQ(answer.body, expected);
    expect_acknowledged(expected, "agent-7");
    EXPECT_TRUE(logged("exception").empty());
  }
}

TEST_F(LocalConnectorHealthCheckTest, EveryFailureIsAnsweredAndAcknowledgedInItsShape) {
  const std::string prefix = "Error on health check of the connector ";
  struct Case {
    const char* label;
    std::function<void()> arrange;
    Value config_id;
    std::string name;
    Value agent;
    Value expected;  // the payload, its "stack_trace" left out
    Value target;
    std::string level;
    std::string line;
  };
  const auto not_found_status = Value(
      {{"status", "disconnected"}, {"message", "Connector nope with version 2.1.0 not found"}});
  const std::vector<Case> cases{
      {"no such connector, even where the check belongs to the primary",
       [this] {
         platform.utils().set_active_primary(Value::array({false, "primary-node"}));
       },
       nullptr,
       "nope",
       "agent-7",
       {{"name", "nope"},
        {"version", "2.1.0"},
        {"status", not_found_status},
        {"config_id", "get_default_config"},
        {"_status", false},
        {"request_id", "r-1"}},
       "agent-7",
       "error",
       "Connector nope with version 2.1.0 not found"},
      {"the connector's check raises a connector error",
       [this] { code->set_error("verify_health", "ConnectorError", "token expired"); },
       "c-1",
       "splunk",
       "agent-7",
       {{"status", "disconnected"},
        {"message", prefix + "splunk version 2.1.0: token expired"},
        {"config_id", "c-1"},
        {"_status", false},
        {"request_id", "r-1"}},
       "agent-7",
       "exception",
       prefix + "splunk version 2.1.0: token expired ERROR token expired"},
      {"the connector's check raises any other error",
       [this] { code->set_error("verify_health", "Error", "socket closed"); },
       "c-1",
       "splunk",
       "agent-7",
       {{"status", "disconnected"},
        {"message", prefix + "splunk version 2.1.0"},
        {"config_id", "c-1"},
        {"_status", false},
        {"request_id", "r-1"}},
       "agent-7",
       "exception",
       prefix + "splunk version 2.1.0 ERROR socket closed"},
      {"no such agent: the empty config_id is reported as it came",
       [] {},
       "",
       "splunk",
       "ghost",
       {{"status", "disconnected"},
        {"message", prefix + "splunk version 2.1.0"},
        {"config_id", ""},
        {"_status", false},
        {"request_id", "r-1"}},
       nullptr,
       "exception",
       prefix + "splunk version 2.1.0 ERROR Agent matching query does not exist."},
      {"the configuration cannot be fetched",
       [] {},
       "c-9",
       "splunk",
       "agent-7",
       {{"status", "disconnected"},
        {"message", prefix + "splunk version 2.1.0: connector " + "1 has no configuration c-9"},
        {"config_id", "c-9"},
        {"_status", false},
        {"request_id", "r-1"}},
       "agent-7",
       "exception",
       prefix + "splunk version 2.1.0: connector 1 has no configuration c-9 ERROR connector 1 "
                "has no configuration c-9"},
      {"the check belongs to the primary but there is no incoming request",
       [this] {
         platform.utils().set_active_primary(Value::array({false, "primary-node"}));
       },
       nullptr,
       "splunk",
       "agent-7",
       {{"status", "disconnected"},
        {"message", prefix + "splunk version 2.1.0"},
        {"config_id", "c-2"},
        {"_status", false},
        {"request_id", "r-1"}},
       "agent-7",
       "exception",
       prefix + "splunk version 2.1.0 ERROR the request must go to the active primary, but there "
                "is none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.bus().clear();
    platform.utils().set_active_primary(Value::array({true, "self-agent"}));
    code->set_result("verify_health", {{"status", "Available"}});
    c.arrange();
    calls.clear();
    const auto answer =
        self().connector_health_check(c.config_id, c.name, "2.1.0", nullptr, c.agent, "r-1");

    EXPECT_EQ(answer.status, 400);
    ASSERT_TRUE(answer.body);
    Value body = *answer.body;
    if (c.level == "exception") {
      ASSERT_TRUE(body.contains("stack_trace"));
      EXPECT_EQ(body["stack_trace"].get<std::string>().rfind("Traceback", 0), 0u);
      body.erase("stack_trace");
    } else {
      EXPECT_FALSE(body.contains("stack_trace"));
    }
    EXPECT_EQ(body, c.expected);
    expect_acknowledged(*answer.body, c.target);
    EXPECT_EQ(logged(c.level), std::vector<std::string>{c.line});
    EXPECT_TRUE(calls.calls_named("utils.get_response_primary").empty());
  }
}

// Sending the success is part of the guarded work: when it fails, a successful check turns into a
// 400 and a second message is sent.
TEST_F(LocalConnectorHealthCheckTest, AFailedSuccessAcknowledgementIsFollowedByAFailureOne) {
  plan_fault("utils.broadcast_message", 1, "Error", "bus unavailable");
  const auto answer = self().connector_health_check("c-1", "splunk", "2.1.0", nullptr, "agent-7");

  EXPECT_EQ(answer.status, 400);
  // The text "bus unavailable" is left out, as this is not a connector error.
  EXPECT_EQ((*answer.body)["message"],
            "Error on health check of the connector splunk version 2.1.0");
  // No request id was passed, and the key is still present with null.
  EXPECT_EQ((*answer.body)["request_id"], nullptr);
  const auto sends = calls.calls_named("utils.broadcast_message");
  ASSERT_EQ(sends.size(), 2u);
  // The first attempt carried the success payload. It failed, so the bus holds only the second
  // one.
  EXPECT_EQ(sends[0].arguments.at(0)["_status"], true);
  expect_acknowledged(*answer.body, "agent-7");
}

TEST_F(LocalConnectorHealthCheckTest, ACheckThatBelongsToThePrimaryIsForwardedThere) {
  platform.utils().set_active_primary(Value::array({false, "primary-node"}));
  platform.utils().set_primary_answer({{"health", "from the primary"}});
  const auto request = request_to("/api/integration/connectors/healthcheck/splunk/2.1.0/");
  const auto answer = self().connector_health_check("c-1", "splunk", "2.1.0", &request, "agent-7");

  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Value({{"health", "from the primary"}}));
  // Only the node and the path are filled in; the two last arguments, which hold "PUT" and the
  // body for a detail update, are null here.
  EXPECT_EQ(calls.calls_named("utils.get_response_primary").at(0).arguments,
            Value::array({"primary-node", "/api/integration/connectors/healthcheck/splunk/2.1.0/",
                          nullptr, nullptr}));
  // Fetched and obtained before the rule, not checked after it.
  EXPECT_TRUE(called("utils.get_configuration"));
  EXPECT_TRUE(called("utils.get_connector_instance"));
  // The primary does the checking, so this node neither runs the check nor sends an
  // acknowledgement.
  EXPECT_TRUE(code->calls_of("verify_health").empty());
  EXPECT_TRUE(broadcasts().empty());
}

TEST_F(LocalConnectorHealthCheckTest, TheCheckRunsHereOnALightweightAgentThePrimaryOrOtherModes) {
  struct Case {
    const char* label;
    bool lw_agent;
    Value primary;
    Value metadata;
    bool primary_asked;
  };
  const std::vector<Case> cases{
      {.label = "lightweight agent",
       .lw_agent = true,
       .primary = Value::array({false, "primary-node"}),
       .metadata = {{"ingestion_modes", {"notification"}}},
       .primary_asked = false},
      {.label = "this node is the primary",
       .lw_agent = false,
       .primary = Value::array({true, "self-agent"}),
       .metadata = {{"ingestion_modes", {"notification"}}},
       .primary_asked = true},
      {.label = "no ingestion modes",
       .lw_agent = false,
       .primary = Value::array({false, "primary-node"}),
       .metadata = Value::object(),
       .primary_asked = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform.settings().set("LW_AGENT", c.lw_agent);
    platform.utils().set_active_primary(c.primary);
    auto record = platform.records().get_connector_by_id(connector.id);
    record.metadata = c.metadata;
    platform.records().save_connector(record);
    platform.bus().clear();
    calls.clear();
    const auto request = request_to("/api/health/");
    const auto answer =
        self().connector_health_check("c-1", "splunk", "2.1.0", &request, "agent-7");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(called("utils.is_active_primary"), c.primary_asked);
    EXPECT_FALSE(called("utils.get_response_primary"));
    EXPECT_EQ(broadcasts().size(), 1u);
  }
}

TEST_F(LocalConnectorHealthCheckTest, TheDefaultAgentIsThisNodeAsItWasWhenTheModuleLoaded) {
  host::Connector own = connector;
  // The copy must not share the id of the first connector, as the id is what tells the two apart
  // in the fetch below.
  own.id = 0;
  own.agent = "self-agent";
  own = add_connector(own);
  host::Configuration configuration;
  // A named configuration that exists only for this second connector.
  configuration.config_id = "own-1";
  configuration.connector = own.id;
  configuration.agent = own.agent;
  add_configuration(configuration);
  script_code(own);
  // Changed after loading. If the setting were read at the time of the call, the connector on
  // "agent-7" would be picked, which has no "own-1", and the answer would be 400.
  platform.settings().set("SELF_ID", "agent-7");
  calls.clear();
  const auto answer = self().connector_health_check("own-1", "splunk", "2.1.0");

  EXPECT_EQ(answer.status, 200);
  // Both connectors have the same name and version, so the id proves that the agent decided which
  // was used.
  EXPECT_EQ(calls.calls_named("utils.get_configuration").at(0).arguments.at(0)["conn_id"], own.id);
  EXPECT_EQ(broadcasts().at(0).fields["target"], "self-agent");
}

}  // namespace
