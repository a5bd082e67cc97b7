// A fault at every host call, one at a time: the configuration create, the connector install
// (with its background work) and the connector detail delete are run once to learn the calls
// they make, then once more on a fresh node for each of those calls with that one call failing.
// Whatever fails, the store stays consistent (every configuration's connector exists, each
// connector's count equals its configurations and it has at most one default, no install is left
// under way) and no success is
// answered for a change that was not made.
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
namespace test_host = integrations::test_host;
using host::Value;
using integrations::connectors::ConnectorsModule;
using integrations::connectors::SelfOperations;

const Value kSchema = {{"fields", Value::array({{{"name", "host"}, {"type", "text"}},
                                                {{"name", "password"}, {"type", "password"}}})}};

// One node as the operation tests build it, with the seeds every walk starts from: a connector
// "imap" with one default configuration, a connector "splunk" with two configurations and its
// folder, and the folder (with its info.json) of the connector "jira" that the install brings.
struct Node {
  explicit Node(const fs::path& root) : platform(options()), recording(platform.host(), calls) {
    platform.settings().set("CONNECTORS_ROOT", root.string());
    fs::create_directories(root / "splunk_2.1.0");
    fs::create_directories(root / "jira_1.0.0");
    std::ofstream(root / "jira_1.0.0" / "info.json") << R"({"name": "jira"})";

    host::Agent agent;
    agent.agent_id = "self-agent";
    agent.is_local = true;
    platform.records().save_agent(agent);
    imap = add_connector("imap", "2.1.0", 1);
    add_configuration(imap, "old-default", true);
    splunk = add_connector("splunk", "2.1.0", 2);
    add_configuration(splunk, "s-1", false);
    add_configuration(splunk, "s-2", true);
    host::Operation operation;
    operation.connector = splunk.id;
    operation.operation = "splunk-search";
    platform.records().save_operation(operation);

    module = std::make_unique<ConnectorsModule>(recording.host());
    platform.installer().set_reporter([this](const Value& connector_id, const std::string& command,
                                             const std::string& status,
                                             const std::string& message) {
      module->brodacast_connector_operation_message(connector_id, command, status, nullptr, nullptr,
                                                    nullptr, message);
    });
    calls.clear();
  }

  static embedded::EmbeddedHostOptions options() {
    embedded::EmbeddedHostOptions options;
    options.database = ":memory:";
    options.threads = embedded::ThreadMode::deferred;
    options.command_runner = std::make_shared<test_host::ScriptedCommandRunner>();
    options.log_sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    return options;
  }

  host::Connector add_connector(const std::string& name, const std::string& version,
                                std::int64_t count) {
    host::Connector connector;
    connector.name = name;
    connector.version = version;
    connector.agent = "self-agent";
    connector.status = "Completed";
    connector.config_schema = kSchema;
    connector.config_count = count;
    platform.records().save_connector(connector);
    return connector;
  }

  void add_configuration(const host::Connector& owner, const std::string& config_id,
                         bool is_default) {
    host::Configuration configuration;
    configuration.config_id = config_id;
    configuration.is_default = is_default;
    configuration.connector = owner.id;
    configuration.agent = owner.agent;
    configuration.config = {{"host", "h"}};
    platform.utils().encrypt_password(kSchema, configuration.config);
    platform.records().save_configuration(configuration);
  }

  // The store's own consistency, whatever the operation did.
  void expect_consistent_store() {
    auto& records = platform.records();
    for (const auto& configuration : records.all_configurations()) {
      EXPECT_TRUE(configuration.connector && records.connector_exists(*configuration.connector))
          << configuration.config_id << " names a connector that is gone";
    }
    for (const auto& connector : records.all_connectors()) {
      const auto configurations = records.configurations_of_connector(connector.id);
      EXPECT_EQ(connector.config_count, static_cast<std::int64_t>(configurations.size()))
          << connector.name << "'s count";
      int defaults = 0;
      for (const auto& configuration : configurations) defaults += configuration.is_default;
      EXPECT_LE(defaults, 1) << connector.name << "'s defaults";
      EXPECT_NE(connector.status, "In-Progress") << connector.name << "'s install never ended";
    }
  }

  embedded::EmbeddedHost platform;
  test_host::CallLog calls;
  test_host::RecordingHost recording;
  std::unique_ptr<ConnectorsModule> module;
  host::Connector imap;
  host::Connector splunk;
};

// An operation on a node, and what must hold of the node when the operation answered success.
struct Walk {
  const char* name;
  // Runs the operation and its background work; the answer, if one came back.
  std::function<std::optional<host::Response>(Node&)> run;
  std::function<bool(const host::Response&)> is_success;
  std::function<void(Node&)> expect_change_made;
};

const std::vector<Walk>& walks() {
  static const std::vector<Walk> all{
      {"configuration create",
       [](Node& node) -> std::optional<host::Response> {
         Value data = {{"connector", node.imap.id},
                       {"config_id", "new-default"},
                       {"name", "new"},
                       {"default", true},
                       {"config", {{"host", "h"}, {"password", "s3cret"}}}};
         return SelfOperations(*node.module).create_connector_config(data);
       },
       [](const host::Response& answer) { return answer.status == 201; },
       [](Node& node) {
         const auto created =
             node.platform.records().first_configuration_with_config_id("new-default");
         ASSERT_TRUE(created.has_value());
         EXPECT_TRUE(created->is_default);
       }},
      {"connector install",
       [](Node& node) -> std::optional<host::Response> {
         Value data = {{"rpm_name", "tarvo-connector-jira-1.0.0"},
                       {"name", "jira"},
                       {"version", "1.0.0"},
                       {"agent", "self-agent"}};
         auto answer = SelfOperations(*node.module).connector_install(data);
         node.platform.threads().run_pending();
         return answer;
       },
       [](const host::Response& answer) {
         return answer.status == 200 && answer.body &&
                answer.body->value("message", "").rfind("Installing connector", 0) == 0;
       },
       [](Node& node) {
         EXPECT_EQ(
             node.platform.records().connectors_matching("jira", "1.0.0", "self-agent").size(), 1U);
       }},
      {"connector detail delete",
       [](Node& node) -> std::optional<host::Response> {
         host::Connector instance = node.splunk;
         return SelfOperations(*node.module).connector_detail_delete(instance, false);
       },
       [](const host::Response& answer) { return answer.status == 204; },
       [](Node& node) { EXPECT_FALSE(node.platform.records().connector_exists(node.splunk.id)); }},
  };
  return all;
}

class FaultWalkTest : public ::testing::Test {
 protected:
  FaultWalkTest() { fs::create_directories(root); }
  ~FaultWalkTest() override { fs::remove_all(root.parent_path()); }

  // A fresh connectors root for each node, so that no run sees another's folders.
  fs::path fresh_root() {
    ++nodes_built_;
    return root / std::to_string(nodes_built_);
  }

  const fs::path root =
      fs::temp_directory_path() /
      ("fault-walk-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())) / "roots";

 private:
  int nodes_built_ = 0;
};

TEST_F(FaultWalkTest, AFaultAtAnyHostCallLeavesTheStoreConsistentAndClaimsNoChangeNotMade) {
  for (const Walk& walk : walks()) {
    SCOPED_TRACE(walk.name);
    std::vector<std::string> names;
    {
      Node clean(fresh_root());
      const auto answer = walk.run(clean);
      ASSERT_TRUE(answer && walk.is_success(*answer)) << "the walk needs a run that succeeds";
      names = clean.calls.call_names();
    }
    std::map<std::string, int> seen;
    for (const std::string& call : names) {
      const int occurrence = ++seen[call];
      SCOPED_TRACE(call + " #" + std::to_string(occurrence));
      Node node(fresh_root());
      node.calls.plan_fault(test_host::Fault{call, occurrence, "Error", "injected fault"});
      std::optional<host::Response> answer;
      try {
        answer = walk.run(node);
      } catch (const std::exception&) {
        // A failure of the failure path itself reaches the caller; the store must hold all the
        // same.
        node.platform.threads().run_pending();
      }
      node.expect_consistent_store();
      if (answer && walk.is_success(*answer)) walk.expect_change_made(node);
    }
  }
}

}  // namespace
