// The shared operation-test fixture: building the platform, the recording host and the module.
#include "tests/support/module_fixture.hpp"

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
namespace test_host = integrations::test_host;

namespace {

// Takes the runner by shared pointer, so the fixture's `commands` and the node hold the same
// object and answers scripted later in a test still reach the node.
embedded::EmbeddedHostOptions platform_options(
    const std::shared_ptr<test_host::ScriptedCommandRunner>& commands) {
  embedded::EmbeddedHostOptions options;
  options.database = ":memory:";
  options.threads = embedded::ThreadMode::deferred;
  options.command_runner = commands;
  return options;
}

}  // namespace

// Members are initialised in the header's order, whatever this list says, and the list leans on
// it: `commands` must exist before `node`, and `calls` and `platform` before `recording`. Keep
// that order when adding members.
ModuleTest::ModuleTest()
    : commands(std::make_shared<test_host::ScriptedCommandRunner>()),
      node(platform_options(commands)),
      platform(node.platform()),
      recording(platform.host(), calls),
      bus_(&platform.bus()) {
  // Has to come before the test sends anything, since broadcasts() and audits() can read back only
  // what the bus was asked to keep.
  platform.bus().keep_messages(kKeptMessages);
  // The id is read from the setting rather than written out, so the stored agent and SELF_ID can't
  // drift apart.
  add_agent(platform.settings().get("SELF_ID").get<std::string>(), true, "self");
  node.load_module(recording.host());
  calls.clear();
}

ModuleTest::~ModuleTest() = default;

// Dereferencing `module` asks the node for its current module on each call, so operations fetched
// after another node.load_module work on the new one.
integrations::connectors::SelfOperations ModuleTest::self() const {
  return integrations::connectors::SelfOperations(*module);
}

integrations::connectors::RemoteOperations ModuleTest::remote() const {
  return integrations::connectors::RemoteOperations(*module);
}

host::Agent ModuleTest::add_agent(std::string agent_id, bool is_local, std::string name) {
  host::Agent agent;
  agent.agent_id = std::move(agent_id);
  agent.is_local = is_local;
  agent.name = std::move(name);
  platform.records().save_agent(agent);
  return agent;
}

// The save fills the new id into this by-value parameter; the caller's own object stays without
// it, so use the returned connector.
host::Connector ModuleTest::add_connector(host::Connector connector) {
  platform.records().save_connector(connector);
  return connector;
}

host::Configuration ModuleTest::add_configuration(host::Configuration configuration) {
  platform.records().save_configuration(configuration);
  return configuration;
}

// encrypt_password changes its argument in place; here that is the parameter, so the caller's
// clear value is left as it was.
ModuleTest::Value ModuleTest::encrypt(const Value& schema, Value config) {
  platform.utils().encrypt_password(schema, config);
  return config;
}

// The code is registered by name and version alone, so two connectors that differ only in their
// agent share it.
std::shared_ptr<test_host::ScriptedConnectorCode> ModuleTest::script_code(
    const host::Connector& connector) {
  auto code = std::make_shared<test_host::ScriptedConnectorCode>();
  platform.registry().register_code(connector.name, connector.version, code);
  return code;
}

std::vector<embedded::BusMessage> ModuleTest::broadcasts() const {
  return bus_->messages_of_kind("broadcast");
}

std::vector<embedded::BusMessage> ModuleTest::audits() const {
  return bus_->messages_of_kind("audit");
}

// Log lines are read from the recorded host calls: "error" selects the calls named "logger.error",
// and the first argument of each is its text.
std::vector<std::string> ModuleTest::logged(const std::string& level) const {
  std::vector<std::string> texts;
  for (const auto& call : calls.calls_named("logger." + level)) {
    texts.push_back(call.arguments.at(0).get<std::string>());
  }
  return texts;
}

std::vector<std::string> ModuleTest::call_names() const { return calls.call_names(); }

void ModuleTest::plan_fault(std::string call, int occurrence, std::string error_type,
                            std::string text) {
  calls.plan_fault(
      test_host::Fault{std::move(call), occurrence, std::move(error_type), std::move(text)});
}

void ModuleTest::run_background_work() { platform.threads().run_pending(); }

host::HttpRequest ModuleTest::request_to(std::string uri) {
  host::HttpRequest request;
  request.META["REQUEST_URI"] = std::move(uri);
  return request;
}
