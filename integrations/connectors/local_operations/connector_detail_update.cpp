// Updating a connector's details on this node, with the hook of a changed active flag and the
// acknowledgement to the master.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/connector_hook_configurations.hpp"
#include "integrations/connectors/internal/primary_forwarding.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace integrations::connectors {

namespace {

using host::Response;

// Sets `key` in a request or result mapping; a value that is not a mapping fails like any write.
void set_entry(Value& mapping, const std::string& key, Value value) {
  if (!mapping.is_object()) {
    throw std::invalid_argument("cannot set entry '" + key + "' of a value of type " +
                                std::string(mapping.type_name()));
  }
  mapping[key] = std::move(value);
}

}  // namespace

Response SelfOperations::connector_detail_update(Value& data, host::Connector& instance,
                                                 const host::HttpRequest* request,
                                                 bool partial) const {
  const host::Host& platform = module().host();
  // Read before anything is guarded: without it there is nobody to acknowledge to.
  const std::optional<host::Agent> agent = platform.records->resolve_agent(instance.agent);
  try {
    const Value old_active = instance.active;
    const Value new_active = host::entry_or(data, "active", old_active);
    const Value ingestion_modes = ingestion_modes_of(instance);
    const bool active_changes = old_active != new_active;
    if (active_changes) {
      auto forwarded = forward_to_primary(
          platform, ModesRead::after_lw_agent_test, [&] { return ingestion_modes; }, request,
          verb::kPut, &data);
      if (forwarded) return std::move(*forwarded);
    }

    auto serializer = platform.serializers->connector_detail(&instance, data, partial);
    serializer->is_valid(/*raise_exception=*/true);
    serializer->save();

    if (active_changes) {
      const Value configurations = hook_configurations(platform, instance);
      platform.utils->on_active_status_update(instance.name, instance.version, old_active,
                                              new_active, configurations);
    }

    // One mapping is both the acknowledgement and the answer.
    Value result = serializer->data();
    set_entry(
        result, "status",
        finished_status(platform, host::format_numbered(
                                      "Connector {0} version {1} has been updated successfully",
                                      instance.name, instance.version)));
    platform.utils->omit_password(result);
    send_acknowledgement(platform, result, RequestKind::update_connector, agent);
    return Response(std::move(result));
  } catch (const std::exception& error) {
    const std::string text = host::format_numbered(
        "Error occurred while updating the connector ERROR :: {0}", error.what());
    platform.logger->exception(text);
    set_entry(data, "status", failed_status(platform, text));
    send_acknowledgement(platform, data, RequestKind::update_connector, agent);
    return refusal("Error occurred while updating the connector, please check the logs");
  }
}

}  // namespace integrations::connectors
