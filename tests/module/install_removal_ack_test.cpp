// The install and removal acknowledgement: what it reports from a connector record or from its
// arguments, when it carries the connector's "info.json" and configurations, where it goes, and
// that it catches nothing.
#include "tests/support/lifecycle_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
using host::Value;

// Each test has a temporary connectors root, the agent agent-7 and a stored connector, splunk
// 2.1.0, belonging to it. A test calls the module once per scenario and then inspects the message
// on the bus.
class InstallRemovalAckTest : public ModuleTest {
 protected:
  // The agent is added before the connector that refers to it. The call log is cleared last, so it
  // starts with the calls the test itself causes.
  void SetUp() override {
    add_agent("agent-7", false, "seven");
    connector = add_connector(connector_named("splunk", "2.1.0", "agent-7"));
    calls.clear();
  }

  // Only builds the record; add_connector stores it and returns the version whose id the tests
  // pass on. The install_result message set here is what an acknowledgement reports when the
  // caller gives no message.
  static host::Connector connector_named(std::string name, std::string version,
                                         std::optional<std::string> agent) {
    host::Connector record;
    record.name = std::move(name);
    record.version = std::move(version);
    record.agent = std::move(agent);
    record.status = "Completed";
    record.install_result = {{"message", "Connector installed successfully"}};
    return record;
  }

  // The owner must be a stored connector, since its id links the configuration to it.
  void add_configuration_of(const host::Connector& owner, std::string config_id) {
    host::Configuration configuration;
    configuration.config_id = std::move(config_id);
    // Built from the member because the parameter has just been moved from and its content is no
    // longer defined.
    configuration.name = "config " + configuration.config_id;
    configuration.connector = owner.id;
    configuration.agent = owner.agent;
    configuration.config = {{"server", "splunk.example"}};
    add_configuration(configuration);
  }

  // Writes the connector folder's "info.json" with `text` as its whole content.
  void write_info(const std::string& name, const std::string& version, const std::string& text) {
    // The path comes from the host's own lookup, so the file lands in the folder that lookup gives
    // for this name and version.
    const fs::path folder = platform.utils().get_connector_path(name, version);
    fs::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the module reads it. Opening it truncates an earlier file, so a loop can write
    // again.
    std::ofstream(folder / "info.json") << text;
  }

  // Renders the expected configurations with the host's serializer, so the tests do not fix the
  // shape of a configuration themselves.
  Value rendered_configurations(const host::Connector& owner) {
    return platform.serializers()
        .configurations(platform.records().configurations_of_connector(owner.id))
        ->data();
  }

  // The one acknowledgement sent.
  Value only_broadcast() {
    // Fatal GoogleTest assertions need a void function, so a wrong count is recorded as a failure
    // and an empty object is returned. This also avoids calling front() on an empty vector.
    const auto sent = broadcasts();
    if (sent.size() != 1) {
      ADD_FAILURE() << sent.size() << " messages were sent where one was expected";
      return Value::object();
    }
    return sent.front().fields;
  }

  TemporaryConnectorsRoot connectors{platform};
  host::Connector connector;
};

TEST_F(InstallRemovalAckTest, SuccessfulInstallReportsTheRecordWithConfigurationsAndInfo) {
  add_configuration_of(connector, "c-1");
  add_configuration_of(connector, "c-2");
  write_info("splunk", "2.1.0", R"({"name": "splunk", "version": "2.1.0", "label": "Splunk"})");
  // The record's values win over the arguments.
  module->brodacast_connector_operation_message(connector.id, "install", "Success", "other", "9.9",
                                                "agent-x");

  Value expected = Value::object();
  expected["name"] = "splunk";
  expected["version"] = "2.1.0";
  expected["status"] = {{"status", "finished"}, {"message", "Connector installed successfully"}};
  expected["command"] = "install";
  expected["agent"] = "agent-7";
  expected["config"] = rendered_configurations(connector);
  expected["info"] = {{"name", "splunk"}, {"version", "2.1.0"}, {"label", "Splunk"}};
  const Value sent = only_broadcast();
  EXPECT_EQ(sent["payload"], expected);
  EXPECT_EQ(sent["name"], "install_connector_ack");
  EXPECT_EQ(sent["method"], "receiveRemoteConnectorInstructionRequest");
  EXPECT_EQ(sent["verb"], "POST");
  EXPECT_EQ(sent["target"], "agent-7");
}

// Without configurations the config key is left out instead of being sent as an empty list,
// whereas an empty info.json still yields an info entry.
TEST_F(InstallRemovalAckTest, SuccessfulInstallWithoutConfigurationsHasNoConfigKey) {
  write_info("splunk", "2.1.0", "{}");
  module->brodacast_connector_operation_message(connector.id, "install", "Success");
  const Value payload = only_broadcast()["payload"];
  EXPECT_FALSE(payload.contains("config"));
  EXPECT_EQ(payload["info"], Value::object());
}

// The content of info.json need not be an object: an array, a number, a string and null each pass
// through as parsed.
TEST_F(InstallRemovalAckTest, PassesAnyInfoValueOnUnchanged) {
  for (const char* text : {R"([1, "two", {"three": 3}])", "42", R"("text")", "null"}) {
    SCOPED_TRACE(text);
    // Emptied for each text, as only_broadcast would otherwise count the messages of earlier
    // rounds.
    platform.bus().clear();
    write_info("splunk", "2.1.0", text);
    module->brodacast_connector_operation_message(connector.id, "install", "Success");
    EXPECT_EQ(only_broadcast()["payload"]["info"], Value::parse(text));
  }
}

TEST_F(InstallRemovalAckTest, OtherReportsCarryOnlyTheStatusAndReadNoFolder) {
  auto silent = connector_named("silent", "1.0", "agent-7");
  silent.install_result = Value::object();
  silent = add_connector(silent);
  struct Case {
    const host::Connector* record;
    std::string command;
    std::string status;
    Value message;
    std::string acknowledgement;
    Value state;
    Value state_message;
  };
  const std::vector<Case> cases{
      {&connector, "install", "in-progress", nullptr, "install_connector_ack", "failed",
       "Connector installed successfully"},
      {&connector, "install", "success", nullptr, "install_connector_ack", "failed",
       "Connector installed successfully"},
      {&connector, "install", "failed", "", "install_connector_ack", "failed",
       "Connector installed successfully"},
      {&connector, "remove", "Success", nullptr, "uninstall_connector_ack", "finished",
       "Connector installed successfully"},
      {&connector, "uninstall", "failed", "yum said no", "uninstall_connector_ack", "failed",
       "yum said no"},
      {&silent, "remove", "failed", nullptr, "uninstall_connector_ack", "failed", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.status);
    platform.bus().clear();
    calls.clear();
    module->brodacast_connector_operation_message(c.record->id, c.command, c.status, nullptr,
                                                  nullptr, nullptr, c.message);
    Value expected = Value::object();
    expected["name"] = c.record->name;
    expected["version"] = c.record->version;
    expected["status"] = {{"status", c.state}, {"message", c.state_message}};
    expected["command"] = c.command;
    expected["agent"] = "agent-7";
    const Value sent = only_broadcast();
    EXPECT_EQ(sent["payload"], expected);
    EXPECT_EQ(sent["name"], c.acknowledgement);
    EXPECT_EQ(sent["verb"], "POST");
    EXPECT_EQ(sent["target"], "agent-7");
    for (const auto& name : call_names()) {
      EXPECT_NE(name, "files.read_text");
      EXPECT_NE(name, "records.configurations_of_connector");
    }
  }
}

TEST_F(InstallRemovalAckTest, WithoutARecordReportsTheArgumentsToTheNamedAgent) {
  struct Case {
    Value conn_id;
    std::string command;
    Value agent_id;
    std::string acknowledgement;
    Value target;
  };
  const std::vector<Case> cases{
      {nullptr, "install", "agent-7", "install_connector_ack", "agent-7"},
      {nullptr, "remove", "agent-7", "uninstall_connector_ack", "agent-7"},
      {987654, "install", "agent-7", "install_connector_ack", "agent-7"},
      // No agent has that id: the acknowledgement still goes out, without a target.
      {nullptr, "install", "agent-unknown", "install_connector_ack", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.conn_id.dump() + " " + c.agent_id.dump());
    platform.bus().clear();
    module->brodacast_connector_operation_message(c.conn_id, c.command, "failed", "vt", "3.0",
                                                  c.agent_id, "Invalid Input :: nothing named");
    Value expected = Value::object();
    expected["name"] = "vt";
    expected["version"] = "3.0";
    expected["status"] = {{"status", "failed"}, {"message", "Invalid Input :: nothing named"}};
    expected["command"] = c.command;
    expected["agent"] = c.agent_id;
    const Value sent = only_broadcast();
    EXPECT_EQ(sent["payload"], expected);
    EXPECT_EQ(sent["name"], c.acknowledgement);
    EXPECT_EQ(sent["target"], c.target);
  }
}

// The info is read from the folder of the name and version in the arguments. There is no config
// key, as no record exists whose configurations could be listed.
TEST_F(InstallRemovalAckTest, WithoutARecordASuccessfulInstallCarriesTheNamedFolderInfo) {
  write_info("vt", "3.0", R"({"name": "vt"})");
  module->brodacast_connector_operation_message(nullptr, "install", "Success", "vt", "3.0",
                                                "agent-7", "installed");
  const Value payload = only_broadcast()["payload"];
  EXPECT_EQ(payload["status"], Value({{"status", "finished"}, {"message", "installed"}}));
  EXPECT_FALSE(payload.contains("config"));
  EXPECT_EQ(payload["info"], Value({{"name", "vt"}}));
}

// A missing agent is reported as null in the payload and as the target, and the message is still
// sent.
TEST_F(InstallRemovalAckTest, AConnectorWithoutAnAgentIsReportedWithNoAgent) {
  const auto orphan = add_connector(connector_named("orphan", "1.0", std::nullopt));
  module->brodacast_connector_operation_message(orphan.id, "remove", "Success");
  const Value sent = only_broadcast();
  EXPECT_EQ(sent["payload"]["agent"], nullptr);
  EXPECT_EQ(sent["target"], nullptr);
}

// An install whose info.json cannot be read or parsed raises before anything is broadcast. The
// configurations are not queried either, which shows that the file is read first.
TEST_F(InstallRemovalAckTest, AMissingOrBrokenInfoFileSendsNothing) {
  add_configuration_of(connector, "c-1");
  struct Case {
    const char* label;
    std::optional<std::string> info;
  };
  const Case cases[] = {{"no info.json", std::nullopt}, {"not JSON", R"({"name": )"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole root is removed in each round, so the first case has no file and the second finds
    // only its broken one; write_info creates the folder again.
    fs::remove_all(connectors.root);
    if (c.info) write_info("splunk", "2.1.0", *c.info);
    calls.clear();
    EXPECT_ANY_THROW(
        module->brodacast_connector_operation_message(connector.id, "install", "Success"));
    EXPECT_TRUE(broadcasts().empty());
    for (const auto& name : call_names()) EXPECT_NE(name, "records.configurations_of_connector");
  }
}

// Each host call on the install path fails in turn, and the ConnectorError must arrive with its
// message unaltered, neither wrapped nor swallowed.
TEST_F(InstallRemovalAckTest, HostFailuresReachTheCallerUnchanged) {
  write_info("splunk", "2.1.0", "{}");
  // The fault is planned for the count of earlier calls plus one. A call not made before is hit at
  // its first use, and one already made twice would be hit at its third.
  for (const char* call :
       {"records.connectors_with_id", "records.resolve_agent", "utils.get_connector_path",
        "files.read_text", "records.configurations_of_connector", "utils.broadcast_message"}) {
    SCOPED_TRACE(call);
    // Faults stay planned, so each one is aimed at the next call of its name.
    plan_fault(call, static_cast<int>(calls.calls_named(call).size()) + 1, "ConnectorError",
               std::string("failed: ") + call);
    // Written as try and catch instead of a throw assertion so that the message can be compared.
    // Reaching the line after the call means the fault was swallowed.
    try {
      module->brodacast_connector_operation_message(connector.id, "install", "Success");
      ADD_FAILURE() << "no error";
    } catch (const host::ConnectorError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("failed: ") + call);
    }
  }
  // Checked once after the loop, as the bus is not cleared in between: not one of the rounds,
  // including the one where the broadcast itself fails, may leave a message.
  EXPECT_TRUE(broadcasts().empty());
}

}  // namespace
