// The configuration acknowledgement on the master: an agent's report of a configuration create
// or update brought into the master's copy of that configuration, counted and notified.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace integrations::connectors {

namespace {

using namespace acknowledgement_steps;

}  // namespace

void SelfOperations::connector_config_ack(Value& data, const Value& status,
                                          const Value& method) const {
  const host::Host& platform = module().host();
  const std::string_view acknowledgement = acknowledgement_of(
      method == verb::kPut ? RequestKind::configuration_update : RequestKind::configure_connector);
  if (refused_for_nesting(platform, acknowledgement, data, status)) return;
  const Value config_id = host::entry_or(data, "config_id");
  const Value agent = host::entry_or(data, "agent");
  const Value name = host::entry_or(data, "name");
  // Only a serializer that renders a "version" field puts one into the payload; the connector's
  // version, which the create acknowledgements carry, names it otherwise.
  Value version = host::entry_or(data, "version");
  if (version.is_null()) version = host::entry_or(data, "connector_version");

  // A failed look-up of the copy reaches the caller; what follows it is logged.
  bool looked_up = false;
  bool applied = false;
  std::optional<host::Configuration> stored;  // outlives the serializer built on it
  std::unique_ptr<host::ConnectorConfigurationSerializer> configuration_serializer;
  try {
    // The look-up, the save, the copy's counted state and the count are one transaction: two
    // acknowledgements of one copy handled side by side find each other's copy, and a count
    // that cannot be changed undoes the save.
    platform.records->in_transaction([&] {
      const std::vector<host::Configuration> config_instance =
          platform.records->configurations_with_config_id_and_agent(config_id, agent);
      looked_up = true;
      Value connector_id;
      Value serializer_data;
      if (config_instance.empty()) {
        platform.logger->info(host::format_numbered("Connector configured at agent: {0}", agent));
        data["remote_status"] = status;
        data["status"] = reports(platform, status, "finished") ? 1 : 0;
        const std::vector<host::Connector> connectors =
            platform.records->connectors_matching(host::entry_or(data, "connector_name"),
                                                  host::entry_or(data, "connector_version"), agent);
        if (connectors.empty()) {
          platform.logger->error(host::format_numbered(
              "Configuration received for connector {0} does not exist at master",
              host::entry_or(data, "connector_name")));
          return;
        }
        connector_id = connectors.front().id;
        data["connector"] = connector_id;
        serializer_data = data;
        configuration_serializer =
            platform.serializers->configuration(nullptr, serializer_data, false);
      } else {
        stored = config_instance.front();
        serializer_data = Value::object();
        serializer_data["name"] = name;
        serializer_data["default"] = host::entry_or(data, "default", stored->is_default);
        // A late report of a create or an update does not turn a removal under way back: the
        // removal's own acknowledgement ends that state.
        serializer_data["remote_status"] =
            reports_quietly(platform, stored->remote_status, "deletion_in_progress")
                ? stored->remote_status
                : status;
        connector_id = host::value_or_none(stored->connector);
        configuration_serializer =
            platform.serializers->configuration(&*stored, serializer_data, true);
      }

      configuration_serializer->is_valid(/*raise_exception=*/true);
      // Only an acknowledgement the serializer accepted takes the default over, so a refused one
      // leaves the connector's current default in place.
      if (host::truthy(host::entry_or(serializer_data, "default", false))) {
        platform.records->clear_default_configurations(connector_id, agent);
      }
      // Only a create that finished adds a configuration on the agent, and each copy once: an
      // update, a failed create and a repeated report add nothing. Decided from the copy's own
      // counted state, which no request rewrites, as the store holds it inside this transaction.
      const bool counted_before = stored && stored->counted;
      const bool counted = counted_before ||
                           (method == verb::kPost && reports_quietly(platform, status, "finished"));
      const host::Configuration saved = configuration_serializer->save();
      if (!stored || counted != counted_before) {
        platform.records->set_configuration_counted(saved.pk, counted);
      }
      if (counted && !counted_before) platform.records->add_to_config_count(connector_id, +1);
      applied = true;
    });
    if (!applied) return;
    platform.logger->info("Connector configuration saved");

    const std::string notify_message = host::format_numbered(
        "Configuration connector {0} version {1} on agent {2}", name, version, agent);
    publish_notification(platform, configuration_serializer->data(), status, notify_message, agent,
                         "Create/Update", kConfigurationNotifyEntity);
  } catch (const std::exception& error) {
    if (!looked_up) throw;
    const std::string error_message =
        host::format_numbered(constant_text(platform, "qv_integration_8"), agent);
    platform.logger->error(host::format_numbered("{0} ERROR:: {1}", error_message, error.what()));
  }
}

}  // namespace integrations::connectors
