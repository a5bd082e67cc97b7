// The configuration removal acknowledgement on the master: an agent's report of a configuration
// removal completes the removal of the master's copy, or keeps the copy with the failure.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/local_operations/acknowledgement_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <optional>
#include <string>

namespace integrations::connectors {

void SelfOperations::delete_connector_config_ack(const Value& data, const Value& status) const {
  using namespace acknowledgement_steps;
  const host::Host& platform = module().host();
  if (refused_for_nesting(platform, acknowledgement_of(RequestKind::configuration_removed), data,
                          status))
    return;
  const Value config_id = host::entry_or(data, "config_id");
  std::optional<host::Configuration> config_instance =
      platform.records->first_configuration_with_config_id(config_id);
  if (!config_instance) {
    throw host::Configuration::DoesNotExist("no configuration has the config_id " +
                                            host::text_of(config_id));
  }
  const std::optional<host::Agent> agent = platform.records->resolve_agent(config_instance->agent);

  if (reports(platform, status, "failed")) {
    config_instance->remote_status = status;
    platform.records->save_configuration(*config_instance);
  } else {
    // The row and its count go together: a row another removal took first (two acknowledgements
    // of one removal handled side by side) lowers no count, and a failed count undoes the delete.
    // Only a copy that was counted lowers it, as the store holds the copy inside the transaction.
    platform.records->in_transaction([&] {
      const std::optional<host::Configuration> current =
          platform.records->configuration_with_pk(config_instance->pk);
      if (!current || !platform.records->delete_configuration(current->pk)) {
        throw host::Configuration::DoesNotExist("Configuration matching query does not exist.");
      }
      if (current->counted) {
        platform.records->add_to_config_count(host::value_or_none(current->connector), -1);
      }
    });
  }

  const std::string notify_message =
      host::format_numbered("Deleting Configuration connector configuration {0}", config_id);
  publish_notification(platform, data, status, notify_message,
                       host::value_or_none(agent, &host::Agent::agent_id), "DELETE",
                       kConfigurationNotifyEntity);
}

}  // namespace integrations::connectors
