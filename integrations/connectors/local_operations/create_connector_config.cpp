// Creating a configuration of a connector on this node, with its acknowledgement to the master.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/record_json.hpp"
#include "integrations/connectors/host/value_depth.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/configuration_steps.hpp"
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

// The configuration this node already holds under `config_id` for `agent_id`, if any: a create
// of an identity that exists (a request repeated after a timeout, a retry of a create whose
// report failed) updates that copy instead of adding a second one. A copy held for another
// connector is not taken over.
std::optional<host::Configuration> held_configuration(const host::Host& platform,
                                                      const Value& config_id, const Value& agent_id,
                                                      const host::Connector& connector) {
  auto held = platform.records->configurations_with_config_id_and_agent(config_id, agent_id);
  if (held.empty()) return std::nullopt;
  if (held.front().connector != connector.id) {
    throw host::ConnectorError(host::format_numbered(
        "Configuration {0} belongs to another connector on agent {1}", config_id, agent_id));
  }
  return std::move(held.front());
}

// Whether two look-ups of a held copy found the same thing: none both times, or a copy with the
// same fields.
bool same_copy(const std::optional<host::Configuration>& first,
               const std::optional<host::Configuration>& second) {
  if (!first || !second) return first.has_value() == second.has_value();
  return Value(*first) == Value(*second);
}

}  // namespace

Response SelfOperations::create_connector_config(Value& data,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  std::optional<host::Agent> agent_obj;
  std::optional<host::Connector> conn_obj;
  std::string error_message;
  bool config_validated = false;
  bool passwords_encrypted = false;
  try {
    const Value connector_id = host::entry_or(data, "connector");
    std::vector<host::Connector> conn_obj_list = platform.records->connectors_with_id(connector_id);
    if (conn_obj_list.empty()) {
      throw host::Connector::DoesNotExist("no connector has the id " + host::text_of(connector_id));
    }
    conn_obj = std::move(conn_obj_list.front());
    agent_obj = platform.records->resolve_agent(conn_obj->agent);
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(conn_obj->name, conn_obj->version, *conn_obj);

    if (auto forwarded = forward_request_data(platform, *conn_obj, request, verb::kPost, data)) {
      return std::move(*forwarded);
    }

    RequestConfig config(data);

    if (!host::truthy(host::entry_or(data, "config_id"))) {
      host::set_entry(data, "config_id", platform.runtime->uuid4());
    }
    const Value& schema = conn_obj->config_schema;
    platform.utils->validate_config(config(), schema);
    config_validated = true;
    const Value decrypted_config =
        with_identity(config(), data["config_id"], host::entry_or(data, "name"));
    platform.utils->encrypt_password(schema, config());
    passwords_encrypted = true;

    const Value agent_id =
        host::entry_or(data, "agent", host::value_or_none(agent_obj, &host::Agent::agent_id));
    auto serializer_data = [&] {
      Value entries = host::mapping_with_room(6);
      entries["config_id"] = data["config_id"];
      entries["name"] = host::entry_or(data, "name", "");
      entries["default"] = host::entry_or(data, "default", false);
      entries["config"] = config();
      entries["connector"] = connector_id;
      entries["agent"] = agent_id;
      return entries;
    };
    // The input is validated before the store is taken, against the copy held then: while one
    // create checks its input, another can be saving. The look-up of a held copy, the default
    // switch, the save and its count are one transaction: two creates of one config_id side by
    // side leave one copy counted once, a refused save keeps the old default, two default creates
    // never leave two defaults, and the count always equals the connector's stored
    // configurations, whatever fails afterwards. What the save updates is the copy held inside
    // it; when that is not the one validated against, the input is validated again, so that only
    // a configuration the serializer accepted takes the default over.
    std::optional<host::Configuration> held =
        held_configuration(platform, data["config_id"], agent_id, *conn_obj);
    std::unique_ptr<host::ConnectorConfigurationSerializer> configuration_serializer =
        platform.serializers->configuration(held ? &*held : nullptr, serializer_data(), false);
    configuration_serializer->is_valid(/*raise_exception=*/true);
    platform.records->in_transaction([&] {
      auto held_now = held_configuration(platform, data["config_id"], agent_id, *conn_obj);
      if (!same_copy(held_now, held)) {
        held = std::move(held_now);
        configuration_serializer =
            platform.serializers->configuration(held ? &*held : nullptr, serializer_data(), false);
        configuration_serializer->is_valid(/*raise_exception=*/true);
      }
      if (host::truthy(host::entry_or(data, "default"))) {
        platform.records->clear_default_configurations(
            connector_id, host::value_or_none(agent_obj, &host::Agent::agent_id));
      }
      configuration_serializer->save();
      if (!held) platform.records->add_to_config_count(conn_obj->id, +1);
    });
    conn_instance->on_add_config(decrypted_config, conn_obj->active);

    Value result = host::mapping_with_room(2);
    result["configuration"] = configuration_serializer->data();
    result["config_schema"] = schema;

    Value& broadcast_data = result["configuration"];
    host::make_room(broadcast_data, 2);
    broadcast_data["connector_name"] = conn_obj->name;
    broadcast_data["connector_version"] = conn_obj->version;
    broadcast_data["status"] = finished_status(
        platform, host::format_numbered("Connector {0} version {1} as been configured successfully",
                                        conn_obj->name, conn_obj->version));
    send_acknowledgement(platform, broadcast_data, RequestKind::configure_connector, agent_obj);
    // Masked after sending: the master stores the encrypted values, the caller sees masks.
    platform.utils->omit_password(result);
    return Response(result["configuration"], host::status::HTTP_201_CREATED);
  } catch (const std::exception&) {
    error_message = logged_failure_text(platform, data, conn_obj);
  }
  // The caller's mapping keeps its values, with its passwords encrypted where the connector
  // tells them, and the failed state; the bus gets a copy, masked where the create could not tell
  // the passwords apart.
  if (conn_obj && !passwords_encrypted) {
    passwords_encrypted = encrypt_request_passwords(platform, data, conn_obj->config_schema);
  }
  host::set_entry(data, "status", failed_status(platform, error_message));
  const CreateProgress progress{conn_obj ? &conn_obj->config_schema : nullptr, config_validated,
                                passwords_encrypted};
  send_acknowledgement(platform, failure_payload(platform, data, progress),
                       RequestKind::configure_connector, agent_obj);
  return refusal(error_message);
}

}  // namespace integrations::connectors
