// The configuration acknowledgement on the master: the copy it creates or updates, the count that
// follows what exists on the agent, the default rule, the notification, and what a failure at
// each host call leaves behind.
#include "tests/support/configuration_fixture.hpp"
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// Feeds connector_config_ack the payload, the reported state and the verb, then checks the
// master's records, the caller's payload, the log and the audits. A create payload names the
// connector and its version, which is enough to store a new copy; an update payload lacks both and
// needs a copy that is already stored. The steps run in this order: look the copy up, find the
// connector, validate, reset other defaults, save, count, notify. From the connector lookup on, a
// failure is logged and earlier steps stay done.
const Value kFinished =
    Value::object({{"status", "finished"},
                   {"message", "Connector imap version 2.1.0 as been configured successfully"}});
const Value kFailed = Value::object({{"status", "failed"}, {"message", "the agent said no"}});
// Stands for a copy whose outcome on the agent is still open, so a finished create that follows
// may add to the count.
const Value kPending = Value::object({{"status", "in-progress"}, {"message", "published"}});

class ConfigurationAckTest : public RemoteConfigurationTest {
 protected:
  // A create acknowledgement as the agent writes it: its own rendering, with its own ids.
  Value create_payload(const std::string& config_id) const {
    // The status 1 and the null remote_status are starting values that a create overwrites from
    // the reported state; after a failed report the 1 has to become 0.
    return Value::object({{"id", 41},
                          {"config_id", config_id},
                          {"name", "night shift"},
                          {"default", false},
                          {"config", {{"host", "mail.example"}, {"password", "sealed"}}},
                          {"connector", 9},
                          {"agent", "agent-7"},
                          {"status", 1},
                          {"remote_status", nullptr},
                          {"connector_name", "imap"},
                          {"connector_version", "2.1.0"}});
  }
  // An update acknowledgement: no connector name or version.
  Value update_payload(const std::string& config_id) const {
    return Value::object({{"config_id", config_id}, {"name", "late shift"}, {"agent", "agent-7"}});
  }
  // Null stands for no audit at all; with several audits the last one is taken.
  Value notification() const {
    const auto audited = audits();
    return audited.empty() ? Value(nullptr) : audited.back().fields;
  }
};

TEST_F(ConfigurationAckTest, ACreateTheMasterLacksIsStoredUnderItsConnectorCountedAndNotified) {
  struct Case {
    const char* name;
    Value status;
    std::int64_t stored_status;
    std::int64_t count;
  };
  for (const Case& c : {Case{"finished", kFinished, 1, 1}, Case{"failed", kFailed, 0, 0}}) {
    platform.bus().clear();
    // Writing the fixture's own connector back undoes the count of the case before. Without it the
    // failed case, which runs second, would start from 1 and miss its expected 0.
    host::Connector reset = connector;
    platform.records().save_connector(reset);
    const std::string config_id = std::string("cfg-") + c.name;
    Value data = create_payload(config_id);

    self().connector_config_ack(data, c.status, "POST");

    const host::Configuration saved = stored(config_id);
    // The payload says connector 9, which is the agent's number. The master finds its own
    // connector by name and version and stores that id instead.
    EXPECT_EQ(saved.connector, connector.id) << c.name;
    EXPECT_EQ(saved.status, c.stored_status) << c.name;
    EXPECT_EQ(saved.remote_status, c.status) << c.name;
    EXPECT_EQ(saved.name, "night shift") << c.name;
    EXPECT_EQ(saved.config, create_payload(config_id)["config"]) << c.name;
    // A failed create adds nothing on the agent.
    EXPECT_EQ(count(), c.count) << c.name;
    // The caller's mapping, as the serializer received it.
    EXPECT_EQ(data["remote_status"], c.status) << c.name;
    EXPECT_EQ(data["status"], c.stored_status) << c.name;
    EXPECT_EQ(data["connector"], connector.id) << c.name;
    // The rendering inside the notification carries the master's key, not the agent's 41, and
    // leaves out the connector name and version that the payload had.
    EXPECT_EQ(
        notification().dump(),
        Value::object(
            {{"data",
              {{"data",
                {{"id", saved.pk},
                 {"config_id", config_id},
                 {"name", "night shift"},
                 {"default", false},
                 {"config", saved.config},
                 {"connector", connector.id},
                 {"agent", "agent-7"},
                 {"status", c.stored_status},
                 {"remote_status", c.status}}},
               {"status", c.status},
               {"message", "Configuration connector night shift version 2.1.0 on agent agent-7"},
               {"agent_id", "agent-7"}}},
             {"operation", "Create/Update"},
             {"entity", "ConnectorConfiguration"},
             {"exchange", "texchange.tarvo.integration"},
             {"routing_key", "key.integration.notify"},
             {"message", "Configuration connector night shift version 2.1.0 on agent agent-7"},
             {"request_passed", false},
             {"request", nullptr}})
            .dump())
        << c.name;
    // Both lines are expected after a failed report too: they say that the acknowledgement was
    // stored, not that the agent succeeded.
    EXPECT_EQ(logged("info"), (std::vector<std::string>{"Connector configured at agent: agent-7",
                                                        "Connector configuration saved"}));
    // The next case compares the whole info log, so the lines of this one have to go.
    calls.clear();
  }
}

TEST_F(ConfigurationAckTest, TheCountFollowsWhatExistsOnTheAgent) {
  struct Case {
    const char* name;
    Value stored_state;  // the master's copy before the acknowledgement
    bool counted;        // whether the count counted that copy
    Value status;
    Value method;
    std::int64_t count;
  };
  const std::vector<Case> cases{
      {"a finished create", kPending, false, kFinished, "POST", 1},
      {"a failed create", kPending, false, kFailed, "POST", 0},
      {"a finished update", kPending, false, kFinished, "PUT", 0},
      {"a failed update", kPending, false, kFailed, "PUT", 0},
      {"a repeated finished create", kFinished, true, kFinished, "POST", 0},
      {"a finished create after a failed one", kFailed, false, kFinished, "POST", 1},
      // An update request rewrote the state of a copy already counted.
      {"a repeated finished create after an update request", kPending, true, kFinished, "POST", 0},
      {"no verb", kPending, false, kFinished, nullptr, 0},
      {"a state that is not a mapping", kPending, false, nullptr, "POST", 0},
  };
  for (const Case& c : cases) {
    host::Connector reset = connector;
    platform.records().save_connector(reset);
    const std::string config_id = std::string("cfg-") + c.name;
    const host::Configuration before =
        add_stored(config_id, "stored-secret", c.stored_state, c.counted);
    Value data = update_payload(config_id);

    self().connector_config_ack(data, c.status, c.method);

    EXPECT_EQ(count(), c.count) << c.name;
    // Whatever the count does, the copy takes the report; its values and status stay.
    const host::Configuration saved = stored(config_id);
    EXPECT_EQ(saved.remote_status, c.status) << c.name;
    EXPECT_EQ(saved.name, "late shift") << c.name;
    EXPECT_EQ(saved.config, before.config) << c.name;
    EXPECT_EQ(saved.status, before.status) << c.name;
    EXPECT_EQ(data, update_payload(config_id)) << c.name;
    EXPECT_EQ(notification()["data"]["status"], c.status) << c.name;
  }
}

TEST_F(ConfigurationAckTest, ADefaultTakesOverOnlyOnItsConnectorAndAgentOnceAccepted) {
  add_agent("agent-9", false, "Elsewhere");
  auto add_default = [&](const std::string& config_id, const std::string& on_agent) {
    host::Configuration configuration = add_stored(config_id, "s", kPending);
    configuration.is_default = true;
    configuration.agent = on_agent;
    return add_configuration(configuration);
  };
  // Two of the three defaults share agent-7 and so compete; the one on agent-9 has to stay out of
  // it.
  add_default("current", "agent-7");
  add_default("elsewhere", "agent-9");
  host::Configuration own = add_default("own", "agent-7");

  // An acknowledgement without "default" keeps the copy's own flag, which still takes over.
  Value data = update_payload("own");
  self().connector_config_ack(data, kFinished, "PUT");

  EXPECT_TRUE(stored("own").is_default);
  EXPECT_FALSE(stored("current").is_default);
  EXPECT_TRUE(stored("elsewhere").is_default);

  // An acknowledgement the serializer refuses takes nothing over.
  host::Configuration current = stored("current");
  // The first acknowledgement took the flag from this copy. It is set again so that a takeover by
  // the refused payload would show.
  current.is_default = true;
  platform.records().save_configuration(current);
  Value refused = update_payload("own");
  refused["default"] = true;
  // A number is not accepted as a name, so validation refuses the payload. The default reset has
  // to come after validation, or "current" would lose its flag to a configuration that was not
  // saved.
  refused["name"] = 7;
  self().connector_config_ack(refused, kFinished, "PUT");

  EXPECT_TRUE(stored("current").is_default);
  // The name is still the one written by the first acknowledgement; the refused 7 left no trace.
  EXPECT_EQ(stored("own").name, "late shift");
  EXPECT_EQ(logged("error").size(), 1u);
  // The key is unchanged, so the acknowledgements updated the existing row and did not replace it.
  EXPECT_EQ(own.pk, stored("own").pk);
}

TEST_F(ConfigurationAckTest, AConfigurationOfAnotherAgentIsNotTheOneReported) {
  add_agent("agent-9", false, "Elsewhere");
  host::Configuration elsewhere = add_stored("cfg-1", "s", kPending);
  // The same config_id now exists on another agent. A lookup by config_id alone would find this
  // row and write the report into the wrong copy.
  elsewhere.agent = "agent-9";
  platform.records().save_configuration(elsewhere);
  Value data = create_payload("cfg-1");

  self().connector_config_ack(data, kFinished, "POST");

  const auto copies =
      platform.records().configurations_with_config_id_and_agent("cfg-1", "agent-7");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].pk, elsewhere.pk);
  // It counts as a create, because agent-7 had no copy before.
  EXPECT_EQ(count(), 1);
}

TEST_F(ConfigurationAckTest, AConfigurationOfAConnectorTheMasterLacksIsOnlyLogged) {
  struct Case {
    const char* name;
    Value data;
    std::string logged;
  };
  Value other_version = create_payload("cfg-1");
  // The connector is looked up by name and version together, so the right name with version 9.9
  // finds nothing.
  other_version["connector_version"] = "9.9";
  // The update payload has no connector name, which appears as None in the logged text.
  for (const Case& c :
       {Case{"another version", other_version,
             "Configuration received for connector imap does not exist at master"},
        Case{"an update acknowledgement", update_payload("cfg-2"),
             "Configuration received for connector None does not exist at master"}}) {
    calls.clear();
    Value data = c.data;

    self().connector_config_ack(data, kFinished, "POST");

    EXPECT_EQ(logged("error"), std::vector<std::string>{c.logged}) << c.name;
    EXPECT_TRUE(platform.records().all_configurations().empty()) << c.name;
    EXPECT_TRUE(audits().empty()) << c.name;
    // The payload is rewritten before the missing connector is noticed: it carries the reported
    // state and the status derived from it although nothing was stored.
    EXPECT_EQ(data["remote_status"], kFinished) << c.name;
    EXPECT_EQ(data["status"], 1) << c.name;
    EXPECT_EQ(count(), 0) << c.name;
  }
}

// A failure at each guarded host call is logged with qv_integration_8, and nothing is notified.
struct AckFailure {
  // The host call that fails, under the name plan_fault takes.
  std::string call;
  std::string error_type;
  // Whether the copy exists after the failure, which is so once the save step has passed.
  bool saved;
  // The count after the failure: 1 once the count step has passed, otherwise 0.
  std::int64_t count;
};

class ConfigurationAckFailureTest : public ConfigurationAckTest,
                                    public ::testing::WithParamInterface<AckFailure> {};

TEST_P(ConfigurationAckFailureTest, IsLoggedAndLeavesWhatWasDone) {
  const AckFailure& c = GetParam();
  Value data = create_payload("cfg-1");
  // The number selects which call of that name fails; 1 is the first.
  plan_fault(c.call, 1, c.error_type, "boom");

  self().connector_config_ack(data, kFinished, "POST");

  // The text is the same whichever step failed, so the log names the agent and the error but not
  // the step.
  EXPECT_EQ(logged("error"),
            std::vector<std::string>{
                "Failed to apply the configuration acknowledgement of agent agent-7 ERROR:: boom"});
  EXPECT_EQ(is_stored("cfg-1"), c.saved);
  EXPECT_EQ(count(), c.count);
  EXPECT_TRUE(audits().empty());
}

INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, ConfigurationAckFailureTest,
    ::testing::Values(AckFailure{"records.connectors_matching", "DataLayerError", false, 0},
                      AckFailure{"configuration_serializer.is_valid", "ValidationError", false, 0},
                      AckFailure{"configuration_serializer.save", "DataLayerError", false, 0},
                      // The copy and its count go together or not at all.
                      AckFailure{"records.add_to_config_count", "DataLayerError", false, 0},
                      AckFailure{"records.set_configuration_counted", "DataLayerError", false, 0},
                      AckFailure{"configuration_serializer.data", "Error", true, 1},
                      AckFailure{"audit.publish_audit_and_notify", "Error", true, 1}),
    failing_call_name<AckFailure>);

TEST_F(ConfigurationAckTest, AFailedDefaultResetIsLoggedAndSavesNothing) {
  Value data = create_payload("cfg-1");
  // The payload claims the default so that the reset of the other defaults is part of this run.
  data["default"] = true;
  plan_fault("records.clear_default_configurations", 1, "DataLayerError", "boom");

  self().connector_config_ack(data, kFinished, "POST");

  // The reset comes before the save, so its failure leaves no copy behind.
  EXPECT_FALSE(is_stored("cfg-1"));
  EXPECT_EQ(logged("error").size(), 1u);
}

TEST_F(ConfigurationAckTest, FailuresOutsideTheGuardedStepsReachTheCaller) {
  // Reading the payload and looking the copy up come before the guard.
  Value not_a_mapping = Value::array({"cfg-1"});
  // A list has no config_id to read, so this fails before a lookup is made.
  EXPECT_ANY_THROW(self().connector_config_ack(not_a_mapping, kFinished, "POST"));
  plan_fault("records.configurations_with_config_id_and_agent", 1, "DataLayerError", "boom");
  Value data = create_payload("cfg-1");
  EXPECT_THROW(self().connector_config_ack(data, kFinished, "POST"), host::DataLayerError);

  // So does a failure of the failure report itself, such as a text with more placeholders than
  // the report fills.
  platform.constants().set("qv_integration_8", "Connector {0} version {1} on agent {2}");
  Value refused = create_payload("cfg-1");
  // The invalid name starts the failure path, which is where the altered text is filled.
  refused["name"] = 7;
  EXPECT_ANY_THROW(self().connector_config_ack(refused, kFinished, "POST"));
  EXPECT_FALSE(is_stored("cfg-1"));
  EXPECT_TRUE(audits().empty());
}

}  // namespace
