// Building the recorded master and agent, seeding them agreed, and reading both back.
#include "tests/support/recorded_cluster.hpp"

#include "integrations/embedded_host/package_installer.hpp"
#include "integrations/embedded_host/password_cipher.hpp"
#include "tests/support/cluster_node_options.hpp"

#include <spdlog/sinks/ostream_sink.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
using cluster_support::node_options;
using host::Value;
using integrations::embedded_node::EmbeddedNode;
using integrations::embedded_node::NodeRole;

namespace {

// mkdtemp creates the folder and overwrites the six X's in `pattern` itself, so the string
// returned afterwards is the real folder's path, not the template.
std::filesystem::path fresh_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cluster-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

// Generated once per process and given to both nodes, so a password encrypted on one can be
// decrypted on the other. A key per call would break that.
const std::string& cluster_key() {
  static const std::string key = embedded::PasswordCipher::generate_key_hex();
  return key;
}

// The name is copied from `record.agent_id`, not from the parameter, which has already been moved
// from.
void save_agent(EmbeddedNode& node, std::string agent_id, bool is_local) {
  host::Agent record;
  record.agent_id = std::move(agent_id);
  record.is_local = is_local;
  record.name = record.agent_id;
  node.platform().records().save_agent(record);
}

// The count of 1 is written ahead of the one configuration that save_seeded adds, so each call
// here needs a save_seeded after it for count and copies to agree. The returned connector carries
// the id that this node's store gave it.
host::Connector save_imap(EmbeddedNode& node, const Value& schema, Value remote_status,
                          Value metadata) {
  host::Connector connector;
  connector.name = "imap";
  connector.version = "2.1.0";
  connector.label = "IMAP";
  connector.agent = "agent-7";
  connector.status = "Completed";
  connector.config_schema = schema;
  connector.config_count = 1;
  connector.remote_status = std::move(remote_status);
  connector.metadata = std::move(metadata);
  node.platform().records().save_connector(connector);
  return connector;
}

// Stores the configuration against this node's own id for imap, which is why it takes the
// connector just saved on the same node. Encryption follows the schema and must precede the save:
// only "password" is a password field, so "host" stays readable.
void save_seeded(EmbeddedNode& node, const host::Connector& imap, Value remote_status) {
  host::Configuration configuration;
  configuration.config_id = "seeded";
  configuration.name = "seeded";
  configuration.is_default = true;
  configuration.connector = imap.id;
  configuration.agent = "agent-7";
  configuration.config = {{"host", "mail.example"}, {"password", "pw-seeded"}};
  configuration.remote_status = std::move(remote_status);
  node.platform().utils().encrypt_password(imap.config_schema, configuration.config);
  node.platform().records().save_configuration(configuration);
}

}  // namespace

// The agent's install-or-remove routine built on its recording facilities, which must exist
// before it: the module finds it through the views that the recording host wraps.
struct RecordedCluster::RecordedRoutine final : host::ConnectorViews {
  // Needs `installer` to be set; the constructor does so before it loads the agent's module.
  void install_or_remove_connector(const std::string& rpm_name, const Value& connector_id,
                                   const std::string& command,
                                   const std::optional<std::string>& rpm_full_name) override {
    installer->install_or_remove_connector(rpm_name, connector_id, command, rpm_full_name);
  }

  // Empty at first, because the installer is built from facilities that exist only once the
  // recording host has wrapped this routine.
  std::unique_ptr<embedded::PackageInstaller> installer;
};

// The routine and the recording host need each other, so they are joined in steps. The comma
// expression in agent_recording's initialiser first puts the still empty routine into the
// facilities' views, then passes those facilities on to be wrapped. The body fills in the
// installer afterwards.
RecordedCluster::RecordedCluster()
    : schema(Value::object(
          {{"fields", Value::array({{{"name", "host"}, {"type", "text"}, {"required", true}},
                                    {{"name", "password"}, {"type", "password"}}})}})),
      root(fresh_root()),
      master(node_options("master-node", false, cluster_key(), master_log,
                          std::make_shared<integrations::test_host::ScriptedCommandRunner>())),
      agent(node_options("agent-7", true, cluster_key(), agent_log, agent_commands)),
      agent_routine_(std::make_unique<RecordedRoutine>()),
      agent_facilities_(agent.platform().host()),
      master_recording(master.platform().host(), master_calls),
      agent_recording((agent_facilities_.views = agent_routine_.get(), agent_facilities_),
                      agent_calls) {
  // Taking the facilities from the recording host, not from the platform, puts the installer's own
  // record, command and log calls into `agent_calls` beside the module's.
  const host::Host& recorded = agent_recording.host();
  agent_routine_->installer = std::make_unique<embedded::PackageInstaller>(
      *recorded.records, *recorded.commands, *recorded.logger, *recorded.constants);
  agent_routine_->installer->set_description_reader(
      embedded::package_description_reader(*recorded.utils, *recorded.files));
  agent.report_through_module(*agent_routine_->installer);

  // The master's copies start with this remote status while the agent's own carry null, so the
  // cluster begins with no request in progress.
  const Value finished = Value::object({{"status", "finished"}, {"message", "done"}});
  // Each node marks only itself as local: "agent-7" is stored on both, but is remote as the master
  // sees it.
  save_agent(master, "master-node", true);
  save_agent(master, "agent-7", false);
  // The inner call runs first and saves the connector, so its id is known when the configuration
  // is linked to it.
  save_seeded(master, save_imap(master, schema, finished, Value::object()), finished);

  save_agent(agent, "agent-7", true);
  // Another connector first on the agent, so that the two nodes' ids for imap differ.
  host::Connector smtp;
  smtp.name = "smtp";
  smtp.version = "1.0.0";
  smtp.agent = "agent-7";
  smtp.status = "Completed";
  agent.platform().records().save_connector(smtp);
  // Installed from its package, so that its uninstall removes the package too.
  save_seeded(agent, save_imap(agent, schema, nullptr, Value::object({{"rpm_installed", true}})),
              nullptr);

  agent.platform().settings().set("CONNECTORS_ROOT", root.string());
  // Connector folders are named "<name>_<version>" with the dots kept, here "imap_2.1.0". This one
  // matches the imap connector seeded above.
  std::filesystem::create_directories(root / "imap_2.1.0");
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the next step.
  std::ofstream(root / "imap_2.1.0" / "info.json")
      << Value::object(
             {{"name", "imap"}, {"version", "2.1.0"}, {"label", "IMAP"}, {"config_schema", schema}})
             .dump();
  // Unlike imap, pager has only a folder: no connector record for it is seeded on either node.
  std::filesystem::create_directories(root / "pager_2.0.0");
  std::ofstream(root / "pager_2.0.0" / "info.json") << Value::object({{"name", "pager"},
                                                                      {"version", "2.0.0"},
                                                                      {"label", "Pager"},
                                                                      {"config_schema", schema}})
                                                           .dump();

  // Both modules load from the recording hosts, so what they call on their host is logged. The
  // seeding above wrote to the platforms directly and bypassed those logs.
  master.load_module(master_recording.host());
  agent.load_module(agent_recording.host());
  network.attach_node("master", NodeRole::master, master);
  network.attach_node("branch", NodeRole::agent, agent);
  // The network and the buses keep nothing unless asked; the walk reads back what passed and
  // what each bus carried.
  constexpr std::size_t kKept = 10'000;
  // Keeping starts after seeding and loading, so whatever was sent during set-up is not among the
  // messages read back.
  network.keep_passed(kKept);
  master.platform().bus().keep_messages(kKept);
  agent.platform().bus().keep_messages(kKept);
  // Drops the calls made while the modules loaded, leaving the logs to start with the test's own
  // work.
  master_calls.clear();
  agent_calls.clear();
}

// The error_code overload reports a failed removal instead of throwing, which in a destructor
// would end the whole test program. The body runs before the members are destroyed, so both nodes
// still exist while the folder goes.
RecordedCluster::~RecordedCluster() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

integrations::connectors::RemoteOperations RecordedCluster::remote() const {
  return integrations::connectors::RemoteOperations(master.module());
}

// An exception from a delivery is swallowed and delivery resumes with what is still queued. If
// three deliveries raise one after another, rounds 0 to 2 catch them and round 3 returns once the
// rest has passed. Tests therefore see a failure through the records and logs, not as an exception
// here.
void RecordedCluster::deliver_all() {
  // Each round takes at least the message or the background work that raised off its queue.
  for (int round = 0; round < 100; ++round) {
    try {
      network.deliver_pending();
      return;
    } catch (const std::exception&) {
    }
  }
  // Reached only when all 100 rounds raised; the bound turns an endless failure into an error
  // instead of a hang.
  throw std::logic_error("the deliveries keep raising");
}

// Searches by config_id alone and gives the first match, so a second copy of the same identity
// does not show here.
std::optional<host::Configuration> RecordedCluster::configuration_on(EmbeddedNode& node,
                                                                     const std::string& config_id) {
  return node.platform().records().first_configuration_with_config_id(config_id);
}

// The agent is fixed to "agent-7" on either node, because the master's copies also carry the id of
// the agent that owns them. No match gives an empty optional, and of several the first is taken.
std::optional<host::Connector> RecordedCluster::connector_on(EmbeddedNode& node,
                                                             const std::string& name,
                                                             const std::string& version) {
  auto matching = node.platform().records().connectors_matching(name, version, "agent-7");
  if (matching.empty()) return std::nullopt;
  return matching.front();
}

// Decrypts a copy, so the configuration passed in keeps its encrypted password. The schema comes
// from the caller because a configuration holds only its connector's id. Note the argument order:
// decrypt_password takes the config first, encrypt_password the schema first.
Value RecordedCluster::clear_config(EmbeddedNode& node, const host::Configuration& copy,
                                    const Value& config_schema) {
  Value config = copy.config;
  node.platform().utils().decrypt_password(config, config_schema);
  return config;
}
