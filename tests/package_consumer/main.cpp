// A host calling operations: an embedded node (the installed embedded host and the module loaded
// from it, wired to each other) picks the operations class for this node's agent, creates a
// configuration and installs a connector, whose outcome the node acknowledges on the bus. The
// README shows it; it fails when either step does not happen.
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_node/embedded_node.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace host = integrations::connectors::host;

// This example's node has no package repository: yum finds no package to install.
class NoPackageRepository final : public host::CommandRunner {
 public:
  host::CommandOutput run(const std::vector<std::string>& argv) override {
    return {"", "Error: Unable to find a match: " + argv.back() + "\n", 1};
  }
};

}  // namespace

int main() {
  using namespace integrations;

  embedded_host::EmbeddedHostOptions options;  // records in memory, single-node defaults
  options.command_runner = std::make_shared<NoPackageRepository>();
  embedded_node::EmbeddedNode node(options);
  embedded_host::EmbeddedHost& platform = node.platform();
  platform.bus().keep_messages(16);  // the bus keeps nothing unless asked
  host::Agent self_agent{0, "self-agent", "this node", true};
  platform.records().save_agent(self_agent);
  host::Connector mailer;
  mailer.name = "mailer";
  mailer.version = "1.0.0";
  mailer.agent = "self-agent";
  platform.records().save_connector(mailer);

  const connectors::ConnectorsModule& module = node.module();
  auto operations = module.identify_executable_class(module.get_agent_obj("self-agent"));
  auto& local = std::get<connectors::SelfOperations>(operations);

  host::Value data = {
      {"connector", mailer.id}, {"name", "main"}, {"config", host::Value::object()}};
  const host::Response answer = local.create_connector_config(data);
  std::printf("HTTP %d %s\n", answer.status, answer.body.value_or(nullptr).dump().c_str());

  // The install runs in the background; its outcome goes to the master as an acknowledgement.
  host::Value install = {
      {"name", "pager"}, {"version", "2.0.0"}, {"rpm_name", "tarvo-connector-pager-2.0.0"}};
  local.connector_install(install);
  platform.threads().wait_until_idle();
  bool acknowledged = false;
  for (const auto& message : platform.bus().messages_of_kind("broadcast")) {
    std::printf("%s %s\n", message.fields["name"].get<std::string>().c_str(),
                message.fields["payload"]["status"].dump().c_str());
    acknowledged = acknowledged || message.fields["name"] == "install_connector_ack";
  }
  return answer.status == host::status::HTTP_201_CREATED && acknowledged ? 0 : 1;
}
