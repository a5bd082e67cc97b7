// The acknowledgement of a connector install or uninstall, sent from the node that holds the
// connector: built from this node's connector record when there is one, from the arguments
// otherwise; a successful install also carries the connector's "info.json" and configurations.
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace integrations::connectors {

namespace {

std::string info_file_of(const std::string& folder) {
  return (std::filesystem::path(folder) / "info.json").string();
}

}  // namespace

void ConnectorsModule::brodacast_connector_operation_message(
    const Value& conn_id, const std::string& command, const std::string& status, const Value& name,
    const Value& version, const Value& agent_id, const Value& message) const {
  std::optional<host::Connector> connector;
  if (!conn_id.is_null()) {
    auto matching = host_.records->connectors_with_id(conn_id);
    if (!matching.empty()) connector = std::move(matching.front());
  }

  Value reported_name = name;
  Value reported_version = version;
  Value reported_agent_id = agent_id;
  std::optional<host::Agent> target;
  if (connector) {
    // A connector without an agent reference is reported with no agent rather than not at all:
    // the master is waiting for this acknowledgement.
    target = host_.records->resolve_agent(connector->agent);
    reported_name = connector->name;
    reported_version = connector->version;
    reported_agent_id = host::value_or_none(target, &host::Agent::agent_id);
  }

  const bool success = status == "Success";
  Value state_message = message;
  if (!host::truthy(message)) {
    state_message = connector ? host::entry_or(connector->install_result, "message") : nullptr;
  }

  Value payload = Value::object();
  payload["name"] = reported_name;
  payload["version"] = reported_version;
  payload["status"] =
      success ? finished_status(host_, state_message) : failed_status(host_, state_message);
  payload["command"] = command;
  payload["agent"] = reported_agent_id;

  const bool install = command == "install";
  const RequestKind acknowledged =
      install ? RequestKind::install_connector : RequestKind::uninstall_connector;

  if (install && success) {
    // Without a record the folder is still found by the name and version given, so the master
    // learns what was installed; configurations belong to a record and cannot be found.
    const std::string folder =
        connector
            ? host_.utils->get_connector_path(connector->name, connector->version)
            : host_.utils->get_connector_path(name.get<std::string>(), version.get<std::string>());
    Value info = Value::parse(host_.files->read_text(info_file_of(folder)));
    if (connector) {
      auto configurations = host_.records->configurations_of_connector(connector->id);
      if (!configurations.empty()) {
        payload["config"] = host_.serializers->configurations(std::move(configurations))->data();
      }
    }
    payload["info"] = std::move(info);
  }

  if (!connector) target = get_agent_obj(agent_id);
  // The package routine reports an install and a removal alike with POST (for a removal not the
  // request's DELETE); the master does not read the verb of either.
  send_acknowledgement(host_, payload, acknowledged, verb::kPost, target);
}

}  // namespace integrations::connectors
