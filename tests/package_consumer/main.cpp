// A host calling an operation: loads the installed module on the installed embedded host, picks
// the operations class for this node's agent and creates a configuration. The README shows it.
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"

#include <cstdio>
#include <variant>

int main() {
  using namespace integrations;
  namespace host = connectors::host;

  embedded_host::EmbeddedHost platform;  // records in memory, single-node defaults
  host::Agent self_agent{0, "self-agent", "this node", true};
  platform.records().save_agent(self_agent);
  host::Connector mailer;
  mailer.name = "mailer";
  mailer.version = "1.0.0";
  mailer.agent = "self-agent";
  platform.records().save_connector(mailer);

  connectors::ConnectorsModule module(platform.host());
  auto operations = module.identify_executable_class(module.get_agent_obj("self-agent"));
  auto& local = std::get<connectors::SelfOperations>(operations);

  host::Value data = {{"connector", mailer.id}, {"name", "main"}, {"config", host::Value::object()}};
  const host::Response answer = local.create_connector_config(data);
  std::printf("HTTP %d %s\n", answer.status, answer.body.value_or(nullptr).dump().c_str());
  return answer.status == host::status::HTTP_201_CREATED ? 0 : 1;
}
