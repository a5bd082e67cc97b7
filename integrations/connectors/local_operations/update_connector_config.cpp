// Updating a configuration of a connector on this node, with its acknowledgement to the master.
#include "integrations/connectors/host/message_text.hpp"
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

namespace integrations::connectors {

namespace {

using host::Response;
using namespace configuration_steps;

}  // namespace

// The request's config passes through fixed stages: stored passwords filled in, validated, copied
// in clear text for the connector's code, encrypted, then saved. Moving a stage changes what the
// later ones see. An exception at any stage ends in the failure acknowledgement below.
Response SelfOperations::update_connector_config(host::Configuration& instance, Value& data,
                                                 bool partial,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  std::optional<host::Agent> agent_obj;
  std::optional<host::Connector> conn_obj;
  std::string error_message;
  try {
    agent_obj = platform.records->resolve_agent(instance.agent);
    // The connector is the one the request names, not the one recorded in the instance.
    const Value connector_id = host::entry_or(data, "connector");
    conn_obj = platform.records->get_connector_by_id(connector_id);
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(conn_obj->name, conn_obj->version, *conn_obj);

    // Comes before the steps that fill in, encrypt or add to the request, so the primary is handed
    // the data as the caller passed it.
    if (auto forwarded = forward_request_data(platform, *conn_obj, request, verb::kPut, data)) {
      return std::move(*forwarded);
    }

    RequestConfig config(data);

    const Value& schema = conn_obj->config_schema;
    // Filling in must precede validation, or a required password that the request leaves out would
    // be judged as missing.
    platform.utils->update_pwd_field(config(), instance.config, schema);
    platform.utils->validate_config(config(), schema);
    // Taken between validation and encryption: any later and the connector's code would receive
    // encrypted passwords.
    const Value decrypted_config =
        with_identity(config(), host::entry_or(data, "config_id"), host::entry_or(data, "name"));
    // Taken before the save, because the serializer below works on this same instance and the
    // previous values could no longer be read from it afterwards.
    const Value prev_config =
        decrypted_copy(platform, instance.config, schema, instance.config_id, instance.name);
    platform.utils->encrypt_password(schema, config());

    // The 3 matches the three keys written next; keep them in step.
    host::make_room(data, 3);
    data["status"] = 1;
    data["agent"] = host::value_or_none(agent_obj, &host::Agent::agent_id);
    data["remote_status"] = Value::object();

    auto serializer = platform.serializers->configuration(&instance, data, partial);
    serializer->is_valid(/*raise_exception=*/true);
    // As in the create: a refused update leaves the connector's current default in place, and
    // the default switch and the save are one transaction, so a save that fails keeps it too.
    platform.records->in_transaction([&] {
      // Clearing comes before saving, since the reverse order could also clear the default flag
      // this save has just set. A request without "default", or with a false one, clears nothing.
      if (host::truthy(host::entry_or(data, "default"))) {
        platform.records->clear_default_configurations(
            connector_id, host::value_or_none(agent_obj, &host::Agent::agent_id));
      }
      serializer->save();
    });
    // Objects prefetched before the save may no longer match the record, so a filled cache is
    // emptied; an absent or empty one is left alone.
    if (instance.prefetched_objects_cache && host::truthy(*instance.prefetched_objects_cache)) {
      instance.prefetched_objects_cache = Value::object();
    }
    // Runs after the transaction, so a save that throws never reaches the connector's code.
    conn_instance->on_update_config(prev_config, decrypted_config, conn_obj->active);

    Value result = host::mapping_with_room(2);
    result["configuration"] = serializer->data();
    result["config_schema"] = schema;
    // Replaces the status only in the outgoing copy, after the save; the record was saved from
    // data, where "status" is 1.
    result["configuration"]["status"] = finished_status(
        platform,
        host::format_numbered("Configuration {0} has been updated successfully", instance.name));
    // Has to run before both the acknowledgement and the response, which send this same
    // configuration. The schema sits beside it in the result for this call and is not sent itself.
    platform.utils->omit_password(result);
    send_acknowledgement(platform, result["configuration"], RequestKind::configuration_update,
                         agent_obj);
    return Response(result["configuration"]);
  } catch (const std::exception&) {
    // The connector may still be empty here, when the agent or the connector lookup was what
    // failed.
    error_message = logged_failure_text(platform, data, conn_obj);
  }
  // The record's identity and stored values replace the request's, so that the acknowledgement
  // never carries the clear-text passwords the update had filled in.
  data["config_id"] = instance.config_id;
  data["name"] = instance.name;
  // Read from the record rather than from agent_obj, which is empty if resolving the agent failed.
  data["agent"] = host::value_or_none(instance.agent);
  data["config"] = instance.config;
  return acknowledge_failure(platform, data, error_message, RequestKind::configuration_update,
                             agent_obj);
}

}  // namespace integrations::connectors
