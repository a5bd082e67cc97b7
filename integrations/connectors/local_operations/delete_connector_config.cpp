// Deleting a configuration of a connector on this node, with its acknowledgement to the master.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/configuration_steps.hpp"
#include "integrations/connectors/internal/primary_forwarding.hpp"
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

using host::Response;
using namespace configuration_steps;

}  // namespace

// Control has two ways out of the try block: a return, or an exception turned into error_message,
// which falls through to the failure acknowledgement at the end. What can fail without touching
// the row (agent, connector, its code, decryption) runs before the transaction, so a failure there
// leaves both row and count as they were.
Response SelfOperations::delete_connector_config(host::Configuration& instance,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  // Declared outside the try block because the failure path passes it on too; it is still empty
  // there if resolve_agent itself threw.
  std::optional<host::Agent> agent_obj;
  std::string error_message;
  try {
    agent_obj = platform.records->resolve_agent(instance.agent);
    const Value& stored_config = instance.config;
    const Value connector_id = host::value_or_none(instance.connector);
    std::vector<host::Connector> connectors = platform.records->connectors_with_id(connector_id);
    // front() on an empty vector is undefined behaviour, so an unknown id has to leave here, for
    // the first handler below.
    if (connectors.empty()) {
      throw host::Connector::DoesNotExist("no connector has the id " + host::text_of(connector_id));
    }
    const host::Connector& connector = connectors.front();
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(connector.name, connector.version, connector);

    // A forwarded answer is returned as it is: this node then deletes nothing and sends no
    // acknowledgement of its own from here.
    if (auto forwarded = forward_to_primary(
            platform, ModesRead::after_primary_test, [&] { return ingestion_modes_of(connector); },
            request, verb::kDelete, nullptr)) {
      return std::move(*forwarded);
    }

    // Made while the row still exists, so a config that cannot be decrypted stops the deletion;
    // on_delete_config gets this copy once the row is gone.
    const Value decrypted_config = decrypted_copy(platform, stored_config, connector.config_schema,
                                                  instance.config_id, instance.name);
    Value success = Value::object();
    success["config_id"] = instance.config_id;
    success["name"] = instance.name;
    // The row and its count go together; a row already gone changes no count. A row that another
    // removal deleted meanwhile is what this one asked for: it is acknowledged as finished, and
    // the connector's code, which that removal told, is not told twice.
    bool deleted = false;
    platform.records->in_transaction([&] {
      deleted = platform.records->delete_configuration(instance.pk);
      if (deleted) platform.records->add_to_config_count(connector.id, -1);
    });
    // Built after the transaction has returned, so a deletion that threw is not reported as
    // finished. For a configuration named "prod" the text is "Configuration prod Successfully
    // Deleted".
    success["status"] = finished_status(
        platform, host::format_percent("Configuration %s Successfully Deleted", instance.name));
    send_acknowledgement(platform, success, RequestKind::configuration_removed, agent_obj);
    if (deleted) conn_instance->on_delete_config(decrypted_config);
    return Response::without_body(host::status::HTTP_204_NO_CONTENT);
  } catch (const host::Connector::DoesNotExist&) {
    // The id is read from the instance again because connector_id went out of scope with the try
    // block.
    error_message = host::format_numbered("Cannot find the connector with connector id {0}",
                                          host::value_or_none(instance.connector));
    platform.logger->error(error_message);
  } catch (const host::ConnectorError& error) {
    // This error's own text is reported without a prefix and, unlike in the other two handlers, is
    // not logged here.
    error_message = error.what();
  } catch (const std::exception& error) {
    error_message = host::format_numbered("Error occurred while deleting the config ERROR :: {0}",
                                          error.what());
    platform.logger->error(error_message);
  }
  Value failure = Value::object();
  failure["config_id"] = instance.config_id;
  failure["name"] = instance.name;
  failure["agent"] = host::value_or_none(instance.agent);
  // The config goes out as the record stores it; the decrypted copy does not reach this payload.
  failure["config"] = instance.config;
  return acknowledge_failure(platform, failure, error_message, RequestKind::configuration_removed,
                             agent_obj);
}

}  // namespace integrations::connectors
