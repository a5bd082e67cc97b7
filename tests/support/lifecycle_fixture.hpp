// Common ground of the connector lifecycle tests. TemporaryConnectorsRoot gives a test real
// connector folders under a fresh temporary folder. LifecycleTest seeds the local agent
// "agent-7" that owns the tests' connectors and seeds a connector's one configuration with an
// encrypted password. PackageRequestTest adds the "splunk" connector on that agent, as the
// install and package removal requests name it, and the check of the refusal of a request that
// names no package.
#pragma once

#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A fresh temporary folder whose "connectors" folder is the platform's CONNECTORS_ROOT; removed
// with everything below it when the test ends.
struct TemporaryConnectorsRoot {
  explicit TemporaryConnectorsRoot(integrations::embedded_host::EmbeddedHost& platform)
      : root(std::filesystem::temp_directory_path() /
             ("lifecycle-connectors-" + platform.runtime().uuid4())) {
    std::filesystem::create_directories(root / "connectors");
    platform.settings().set("CONNECTORS_ROOT", (root / "connectors").string());
  }
  ~TemporaryConnectorsRoot() { std::filesystem::remove_all(root); }
  TemporaryConnectorsRoot(const TemporaryConnectorsRoot&) = delete;
  TemporaryConnectorsRoot& operator=(const TemporaryConnectorsRoot&) = delete;

  std::filesystem::path root;
};

class LifecycleTest : public ModuleTest {
 protected:
  LifecycleTest() { add_agent("agent-7", true, "seven"); }

  bool called(const std::string& name) const {
    for (const auto& each : call_names()) {
      if (each == name) return true;
    }
    return false;
  }

  // The connector's configuration "c-1" named "main", whose password "s3cret" is stored
  // encrypted under the connector's schema.
  void add_main_configuration(const integrations::connectors::host::Connector& owner) {
    integrations::connectors::host::Configuration configuration;
    configuration.config_id = "c-1";
    configuration.name = "main";
    configuration.connector = owner.id;
    configuration.agent = owner.agent;
    configuration.config = encrypt(owner.config_schema, {{"password", "s3cret"}});
    add_configuration(configuration);
  }
};

class PackageRequestTest : public LifecycleTest {
 protected:
  // `data` with the entries of `extra` set over it.
  static Value with(Value data, const Value& extra) {
    for (const auto& [key, value] : extra.items()) data[key] = value;
    return data;
  }

  integrations::connectors::host::Connector add_splunk(std::string status) {
    integrations::connectors::host::Connector connector;
    connector.name = "splunk";
    connector.version = "2.1.0";
    connector.agent = "agent-7";
    connector.status = std::move(status);
    connector.install_result = {{"message", "Connector installed successfully"}};
    connector = add_connector(connector);
    calls.clear();
    return connector;
  }

  std::vector<integrations::connectors::host::Connector> splunk_records() {
    return platform.records().connectors_matching("splunk", "2.1.0", "agent-7");
  }

  // A request that names no package, `command` "install" or "remove": refused with HTTP 400 and
  // `message`, after one failed acknowledgement that carries the request's own name and version
  // and goes to `agent`; no connector is looked up.
  void expect_refused_without_package(
      const std::optional<integrations::connectors::host::Response>& answer,
      const Value& request_data, const std::string& command, const std::string& message,
      const Value& agent) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, Value({{"message", message}}));
    const auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    Value expected = Value::object();
    expected["name"] = integrations::connectors::host::entry_or(request_data, "name");
    expected["version"] = integrations::connectors::host::entry_or(request_data, "version");
    expected["status"] = {{"status", "failed"}, {"message", message}};
    expected["command"] = command;
    expected["agent"] = agent;
    EXPECT_EQ(sent[0].fields["payload"].dump(), expected.dump());
    EXPECT_EQ(sent[0].fields["name"],
              command == "install" ? "install_connector_ack" : "uninstall_connector_ack");
    EXPECT_EQ(sent[0].fields["method"], "receiveRemoteConnectorInstructionRequest");
    EXPECT_EQ(sent[0].fields["verb"], "POST");
    EXPECT_EQ(sent[0].fields["target"], agent);
    EXPECT_FALSE(called("records.connectors_matching"));
  }
};
