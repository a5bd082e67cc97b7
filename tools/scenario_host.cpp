// Assembling and filling the scenario's host.
#include "tools/scenario_host.hpp"

#include "integrations/test_host/record_values.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"
#include "tools/scenario_input.hpp"

#include <filesystem>
#include <type_traits>

namespace integrations::tools {

namespace host = connectors::host;

namespace {

// The install-or-remove routine as the module looks it up: the routine built once the recording
// facilities it runs on exist.
class DeferredViews final : public host::ConnectorViews {
 public:
  // Keeps a borrowed pointer and takes no ownership. It must run before the first
  // install_or_remove_connector, which dereferences routine_ without checking it.
  void bind(host::ConnectorViews& routine) { routine_ = &routine; }

  void install_or_remove_connector(const std::string& rpm_name, const Value& connector_id,
                                   const std::string& command,
                                   const std::optional<std::string>& rpm_full_name) override {
    routine_->install_or_remove_connector(rpm_name, connector_id, command, rpm_full_name);
  }

 private:
  host::ConnectorViews* routine_ = nullptr;
};

// Works on a copy, so the scenario's node keeps its own settings. A LOG_LEVEL given there is
// overridden for the host.
Value host_settings(const NodeScript& node) {
  Value settings = node.settings;
  // The transcript shows every log line; the platform's own writer stays quiet.
  settings["LOG_LEVEL"] = "off";
  return settings;
}

// Registers the commands in scenario order. A script with cannot_start set is registered only as a
// refusal, and its output is ignored.
std::shared_ptr<test_host::ScriptedCommandRunner> scripted_commands(const NodeScript& node) {
  auto runner = std::make_shared<test_host::ScriptedCommandRunner>();
  for (const auto& command : node.platform.commands) {
    if (command.cannot_start) {
      runner->refuse_start(command.argv, *command.cannot_start);
    } else {
      runner->answer(command.argv, command.output);
    }
  }
  return runner;
}

// Keys count from 1 and indexes from 0, so the row at index 1 must get key 2. If the store gives
// it 3, this throws; because the check runs inside seed, the error surfaces as a ScenarioError
// naming that row.
void expect_key(std::int64_t assigned, std::size_t index, const char* table) {
  if (assigned != static_cast<std::int64_t>(index + 1)) {
    throw std::logic_error(std::string("the store numbered the ") + table + " " +
                           std::to_string(assigned) + " where " + std::to_string(index + 1) +
                           " was expected");
  }
}

}  // namespace

ScenarioHost::ScenarioHost(const NodeScript& node)
    : commands_(scripted_commands(node)),
      runtime_(node.uuids, node.clock),
      rest_(node.platform.rest),
      name_(node.name) {
  embedded_host::EmbeddedHostOptions options;
  options.settings = host_settings(node);
  // Deferred threads do not run work when it is started; it waits until run_background calls
  // run_pending.
  options.threads = embedded_host::ThreadMode::deferred;
  options.command_runner = commands_;
  node_ = std::make_unique<embedded_node::EmbeddedNode>(std::move(options));
  platform_ = &node_->platform();

  // Needs platform_, which is set just above. The same method can be called again later to change
  // the answers.
  decide(node.platform.decisions);
  for (const auto& script : node.connector_code) {
    auto code = std::make_shared<test_host::ScriptedConnectorCode>();
    for (const auto& hook : script.hooks) {
      if (hook.error) {
        code->set_error(hook.hook, hook.error->type, hook.error->text);
      } else {
        // A hook with neither error nor result returns an empty mapping. When both are given, the
        // error wins.
        code->set_result(hook.hook, hook.result.value_or(Value::object()));
      }
    }
    platform_->registry().register_code(script.name, script.version, std::move(code));
  }

  threads_ = std::make_unique<ObservedThreads>(*platform_->host().threads, log_);
  auto views = std::make_unique<DeferredViews>();
  DeferredViews& deferred = *views;
  views_ = std::move(views);

  // inner_ is a copy of the platform's set of facilities. Replacing pointers in it leaves
  // platform_->host() as it was, so the seeding below still uses the platform's own facilities.
  // All replacements have to be in place before RecordingHost is built over inner_.
  inner_ = platform_->host();
  inner_.runtime = &runtime_;
  inner_.files = &files_;
  inner_.rest = &rest_;
  // The serializers stamp execute-action requests with the clock: the scenario's clock.
  serializers_ = std::make_unique<embedded_host::RecordSerializers>(platform_->records(), runtime_);
  inner_.serializers = serializers_.get();
  inner_.threads = threads_.get();
  inner_.views = views_.get();
  recording_ = std::make_unique<test_host::RecordingHost>(inner_, log_);

  const host::Host& recorded = recording_->host();
  // Takes its facilities from the recording host rather than from inner_; with those of inner_,
  // its work would be missing from the log.
  installer_ = std::make_unique<embedded_host::PackageInstaller>(
      *recorded.records, *recorded.commands, *recorded.logger, *recorded.constants);
  installer_->set_description_reader(
      embedded_host::package_description_reader(*recorded.utils, *recorded.files));
  // Bound before the module is loaded, so no module code can reach the views while routine_ is
  // still null.
  deferred.bind(*installer_);
  node_->load_module(recorded);
  node_->report_through_module(*installer_);

  // A key that is absent or not truthy leaves appliance_key_ null, and event_sources passes that
  // null on.
  if (auto key = node.settings.find("APPLIANCE_PUBLIC_KEY");
      key != node.settings.end() && host::truthy(*key)) {
    appliance_key_ = *key;
  }
  // Both steps go through platform_ and files_ directly instead of the recording host, so the
  // scenario's starting state does not show up as calls made by the module.
  fill_store(node);
  add_folders(node);
}

ScenarioHost::~ScenarioHost() = default;

// Only the decisions present are applied; an absent one keeps the answer set earlier. A decision
// given as null is present, and so it is applied.
void ScenarioHost::decide(const DecisionScript& decisions) {
  auto& utils = platform_->utils();
  if (decisions.active_primary) utils.set_active_primary(*decisions.active_primary);
  if (decisions.primary_answer) utils.set_primary_answer(*decisions.primary_answer);
  if (decisions.cluster_decision) utils.set_cluster_decision(*decisions.cluster_decision);
}

host::RecordStore& ScenarioHost::records() { return *platform_->host().records; }

// Connectors have to be saved before configurations, because a configuration's passwords are
// encrypted with a schema read back from the store.
void ScenarioHost::fill_store(const NodeScript& node) {
  auto& store = records();
  const auto& records = node.records;
  // A record the host refuses is bad input: say which one.
  auto seed = [&node](const char* table, std::size_t index, auto&& save) {
    // Since node.place already ends in a dot, the first agent of the second node is reported as
    // "nodes[1].records.agents[0]". For a place that is empty, it is "records.agents[0]".
    const std::string place = node.place + "records." + table + "[" + std::to_string(index) + "]";
    try {
      save();
    } catch (const std::exception& error) {
      throw ScenarioError(place + ": the host refuses it: " + error.what());
    }
  };
  // Each table's rows are saved in order; the store must number them 1, 2, ... as listed.
  auto seed_table = [&](const char* table, const auto& rows, auto&& save_row) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      seed(table, i, [&] {
        // The row is copied because the scenario's rows are const, while saving writes the
        // assigned key into the record and encryption rewrites its config. The scenario itself
        // keeps the clear text.
        auto row = rows[i];
        expect_key(save_row(row), i, table);
      });
    }
  };
  seed_table("agents", records.agents, [&](host::Agent& agent) {
    store.save_agent(agent);
    return agent.id;
  });
  seed_table("connectors", records.connectors, [&](host::Connector& connector) {
    store.save_connector(connector);
    return connector.id;
  });
  seed_table("configurations", records.configurations, [&](host::Configuration& configuration) {
    // Clear-text passwords are encrypted with the schema of the configuration's connector.
    if (configuration.connector) {
      // Encryption has to come before save_configuration, which stores the config as it then
      // stands. If no connector has this id, the config is saved as given.
      const auto connector = store.connectors_with_id(*configuration.connector);
      if (!connector.empty()) {
        platform_->host().utils->encrypt_password(connector.front().config_schema,
                                                  configuration.config);
      }
    }
    store.save_configuration(configuration);
    return configuration.pk;
  });
  seed_table("operations", records.operations, [&](host::Operation& operation) {
    store.save_operation(operation);
    return operation.id;
  });
  seed_table("execute_actions", records.execute_actions, [&](host::ExecuteAction& request) {
    store.save_execute_action(request);
    return request.id;
  });
}

// The path comes from the host's own get_connector_path, so the scripted folder lies exactly where
// the host will look for it. Only a ConnectorError is turned into a ScenarioError, with a place
// such as "nodes[1].folders[0]"; other exceptions pass through unchanged.
void ScenarioHost::add_folders(const NodeScript& node) {
  for (std::size_t i = 0; i < node.folders.size(); ++i) {
    const auto& folder = node.folders[i];
    std::string path;
    try {
      path = platform_->host().utils->get_connector_path(folder.name, folder.version);
    } catch (const host::ConnectorError& error) {
      throw ScenarioError(node.place + "folders[" + std::to_string(i) + "]: " + error.what());
    }
    files_.add_folder(path);
    // Without info the folder exists but has no info.json, which lets a scenario present a folder
    // lacking its description.
    if (folder.info) {
      files_.add_file((std::filesystem::path(path) / "info.json").string(), folder.info->dump());
    }
  }
}

void ScenarioHost::run_background() { platform_->threads().run_pending(); }

EventSources ScenarioHost::event_sources(std::vector<PlannedFault> faults) const {
  EventSources sources;
  sources.log = log_.calls();
  sources.runs = threads_->runs();
  sources.faults = std::move(faults);
  sources.appliance_key = appliance_key_;
  return sources;
}

Value ScenarioHost::stored_records() {
  host::RecordExport& store = platform_->records();
  Value tables = Value::object();
  // A field that holds what a new record holds is left out, as a scenario's records may leave it
  // out: so a field added to a record shows only in the transcripts whose records set it.
  auto table = [](const auto& rows) {
    Value list = Value::array();
    for (const auto& row : rows) {
      const Value fresh = test_host::to_value(std::decay_t<decltype(row)>{});
      Value shown = Value::object();
      const Value stored = test_host::to_value(row);
      for (const auto& [field, value] : stored.items()) {
        if (!fresh.contains(field) || fresh.at(field) != value) shown[field] = value;
      }
      list.push_back(std::move(shown));
    }
    return list;
  };
  tables["agents"] = table(store.all_agents());
  tables["connectors"] = table(store.all_connectors());
  tables["configurations"] = table(store.all_configurations());
  tables["operations"] = table(store.all_operations());
  tables["execute_actions"] = table(store.all_execute_actions());
  return tables;
}

// Reads the same files_ object that the module's file calls end up in, so folders added or removed
// during the run are reflected.
Value ScenarioHost::folders() const {
  Value list = Value::array();
  for (const auto& path : files_.folders()) list.push_back(path);
  return list;
}

}  // namespace integrations::tools
