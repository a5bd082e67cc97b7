// Configuration management on this node: creating, updating and deleting a connector's
// configurations, with their acknowledgements to the master.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host_access.hpp"
#include "integrations/connectors/local_operations/configuration_steps.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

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

// Creates, updates and deletes stored connector configurations and reports the outcome to the
// master. The three operations take the same path: resolve the agent and connector, offer the
// request for forwarding, change the store, call the connector's own code, acknowledge and answer.
// Passwords are encrypted before a configuration is saved, while the connector's code receives
// clear-text copies made separately. A std::exception on that path is turned into a text, and the
// operation then ends in a failure acknowledgement under the same name as the successful one.
constexpr const char* kCreateAck = "configure_connector_ack";
constexpr const char* kUpdateAck = "configuration_update_ack";
constexpr const char* kRemovedAck = "configuration_removed_ack";

}  // namespace

// Works on the caller's `data` in place: a generated config_id is written into it, so a failure
// acknowledgement built from `data` later carries the same id. The agent comes from the connector
// record, not from the request.
Response SelfOperations::create_connector_config(Value& data,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  // Declared outside the try so that the failure path can use whatever was resolved before the
  // error; both are still empty when the connector lookup itself fails.
  std::optional<host::Agent> agent_obj;
  std::optional<host::Connector> conn_obj;
  std::string error_message;
  bool passwords_encrypted = false;
  try {
    const Value connector_id = host::entry_or(data, "connector");
    std::vector<host::Connector> conn_obj_list = platform.records->connectors_with_id(connector_id);
    if (conn_obj_list.empty()) {
      throw host::Connector::DoesNotExist("no connector has the id " + host::text_of(connector_id));
    }
    conn_obj = conn_obj_list.front();
    agent_obj = platform.records->resolve_agent(conn_obj->agent);
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(conn_obj->name, conn_obj->version, *conn_obj);

    // A filled result means the request was answered by forwarding. It is returned as it is, and
    // nothing is validated, stored or acknowledged by the rest of this method.
    if (auto forwarded = forward_request_data(platform, *conn_obj, request, "POST", data)) {
      return std::move(*forwarded);
    }

    RequestConfig config(data);

    // A missing, null or empty config_id counts as absent and gets a new UUID; an id the caller
    // supplied is kept.
    if (!host::truthy(host::entry_or(data, "config_id"))) {
      data["config_id"] = platform.runtime->uuid4();
    }
    const Value& schema = conn_obj->config_schema;
    platform.utils->validate_config(config(), schema);
    // This separate copy must be taken before encrypt_password changes the configuration, because
    // on_add_config below is given the clear-text values.
    const Value decrypted_config =
        with_identity(config(), data["config_id"], host::entry_or(data, "name"));
    platform.utils->encrypt_password(schema, config());
    // Set only after encryption has succeeded. If the serializer refuses the input later, the flag
    // is true and the passwords are not processed again; if validate_config raises, it is still
    // false and the failure path has to protect them.
    passwords_encrypted = true;

    Value serializer_data = Value::object();
    serializer_data["config_id"] = data["config_id"];
    // The fallbacks here apply only to a missing key; an explicit null in the request stays null
    // and is left to the serializer to judge.
    serializer_data["name"] = host::entry_or(data, "name", "");
    serializer_data["default"] = host::entry_or(data, "default", false);
    serializer_data["config"] = config();
    serializer_data["connector"] = connector_id;
    serializer_data["agent"] = host::entry_or(data, "agent", agent_id_or_none(agent_obj));
    // A null instance makes the serializer create a record, and `partial` is false.
    auto configuration_serializer =
        platform.serializers->configuration(nullptr, std::move(serializer_data), false);
    // A refusal raises ValidationError and goes to the handler below. The check cannot be dropped,
    // since save raises std::logic_error without a successful is_valid.
    configuration_serializer->is_valid(/*raise_exception=*/true);
    // Only a configuration the serializer accepted takes the default over, so a refused request
    // leaves the connector's current default in place.
    if (host::truthy(host::entry_or(data, "default"))) {
      platform.records->clear_default_configurations(connector_id, agent_id_or_none(agent_obj));
    }
    configuration_serializer->save();
    // Runs after save, so the connector's code is told only about a configuration that has been
    // stored.
    conn_instance->on_add_config(decrypted_config, conn_obj->active);

    Value result = Value::object();
    result["configuration"] = configuration_serializer->data();
    // The schema sits beside the configuration in the mapping handed to omit_password. Only the
    // "configuration" entry goes into the acknowledgement and the response.
    result["config_schema"] = schema;
    // One atomic change in the store: creates and deletes that overlap never lose a count.
    platform.records->add_to_config_count(conn_obj->id, +1);

    // A reference into `result`, not a copy: the connector name, version and status record added
    // here also appear in the response.
    Value& broadcast_data = result["configuration"];
    broadcast_data["connector_name"] = conn_obj->name;
    broadcast_data["connector_version"] = conn_obj->version;
    // Replaces the "status" entry of the rendered mapping only; the numeric status in the stored
    // record is unchanged.
    broadcast_data["status"] = status_record(
        remote_status_value(platform, "finished"),
        host::format_numbered("Connector {0} version {1} as been configured successfully",
                              conn_obj->name, conn_obj->version));
    send_acknowledgement(platform, broadcast_data, kCreateAck, "POST", agent_obj);
    // Masked after sending: the master stores the encrypted values, the caller sees masks.
    platform.utils->omit_password(result);
    return Response(result["configuration"], host::status::HTTP_201_CREATED);
  } catch (const std::exception&) {
    error_message = logged_failure_text(platform, data, conn_obj);
  }
  // The schema is needed to protect the passwords, so this step requires a connector that was
  // found.
  if (!passwords_encrypted && conn_obj) {
    protect_request_passwords(platform, data, conn_obj->config_schema);
  }
  return acknowledge_failure(platform, data, error_message, kCreateAck, "POST", agent_obj);
}

// Changes `instance` in place through the serializer, so what is read from it before and after
// save differs. The agent is the one stored with the record; an agent named in the request is
// overwritten.
Response SelfOperations::update_connector_config(host::Configuration& instance, Value& data,
                                                 bool partial,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  std::optional<host::Agent> agent_obj;
  std::optional<host::Connector> conn_obj;
  std::string error_message;
  try {
    agent_obj = platform.records->resolve_agent(instance.agent);
    const Value connector_id = host::entry_or(data, "connector");
    conn_obj = platform.records->get_connector_by_id(connector_id);
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(conn_obj->name, conn_obj->version, *conn_obj);

    if (auto forwarded = forward_request_data(platform, *conn_obj, request, "PUT", data)) {
      return std::move(*forwarded);
    }

    RequestConfig config(data);

    const Value& schema = conn_obj->config_schema;
    // Has to come before validation and before the clear-text copy, so that both see the password
    // values filled in with the help of the stored configuration.
    platform.utils->update_pwd_field(config(), instance.config, schema);
    platform.utils->validate_config(config(), schema);
    const Value decrypted_config =
        with_identity(config(), host::entry_or(data, "config_id"), host::entry_or(data, "name"));
    // Taken before save, which overwrites instance.config with the new values; afterwards the
    // previous configuration could no longer be handed to on_update_config.
    const Value prev_config =
        decrypted_copy(platform, instance.config, schema, instance.config_id, instance.name);
    platform.utils->encrypt_password(schema, config());

    // These three entries replace whatever the caller sent, so a request cannot choose its own
    // status, agent or remote status.
    data["status"] = 1;
    data["agent"] = agent_id_or_none(agent_obj);
    data["remote_status"] = Value::object();

    // The serializer gets its own copy of `data` but keeps a pointer to `instance`, which must
    // outlive it.
    auto serializer = platform.serializers->configuration(&instance, data, partial);
    serializer->is_valid(/*raise_exception=*/true);
    // As in the create: a refused update leaves the connector's current default in place.
    if (host::truthy(host::entry_or(data, "default"))) {
      platform.records->clear_default_configurations(connector_id, agent_id_or_none(agent_obj));
    }
    // If the row was deleted since `instance` was read, this raises DoesNotExist and the update
    // ends as a failure instead of bringing the record back.
    serializer->save();
    // Related records prefetched before the save may be out of date, so a filled cache is emptied.
    // An absent cache stays absent.
    if (instance.prefetched_objects_cache && host::truthy(*instance.prefetched_objects_cache)) {
      instance.prefetched_objects_cache = Value::object();
    }
    conn_instance->on_update_config(prev_config, decrypted_config, conn_obj->active);

    Value result = Value::object();
    result["configuration"] = serializer->data();
    result["config_schema"] = schema;
    // instance.name already holds the saved value here: renaming "a" to "b" reports "b".
    result["configuration"]["status"] = status_record(
        remote_status_value(platform, "finished"),
        host::format_numbered("Configuration {0} has been updated successfully", instance.name));
    platform.utils->omit_password(result);
    send_acknowledgement(platform, result["configuration"], kUpdateAck, "PUT", agent_obj);
    return Response(result["configuration"]);
  } catch (const std::exception&) {
    error_message = logged_failure_text(platform, data, conn_obj);
  }
  // The record's identity and stored values replace the request's, so that the acknowledgement
  // never carries the clear-text passwords the update had filled in.
  data["config_id"] = instance.config_id;
  data["name"] = instance.name;
  data["agent"] = agent_id_of(instance);
  // After a failure before save these are the previous values; after a later failure, such as one
  // in on_update_config, `instance` already holds the new ones.
  data["config"] = instance.config;
  return acknowledge_failure(platform, data, error_message, kUpdateAck, "PUT", agent_obj);
}

// There is no request body, so both acknowledgements are built from `instance`. It is a copy of
// the row and keeps its field values after the deletion.
Response SelfOperations::delete_connector_config(host::Configuration& instance,
                                                 const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  std::optional<host::Agent> agent_obj;
  std::string error_message;
  try {
    agent_obj = platform.records->resolve_agent(instance.agent);
    const Value& stored_config = instance.config;
    const Value connector_id = instance.connector ? Value(*instance.connector) : Value(nullptr);
    std::vector<host::Connector> connectors = platform.records->connectors_with_id(connector_id);
    if (connectors.empty()) {
      throw host::Connector::DoesNotExist("no connector has the id " + host::text_of(connector_id));
    }
    // Refers into the local vector, which therefore has to stay unchanged for the rest of the
    // block.
    const host::Connector& connector = connectors.front();
    const std::shared_ptr<host::ConnectorCode> conn_instance =
        platform.utils->get_connector_instance(connector.name, connector.version, connector);

    // The ingestion modes are passed as a callable, so they are read only if forward_to_primary
    // asks for them.
    if (auto forwarded = forward_to_primary(
            platform, ModesRead::after_primary_test, [&] { return ingestion_modes_of(connector); },
            request, "DELETE", nullptr)) {
      return std::move(*forwarded);
    }

    // Decrypting before the deletion means that a failure here leaves the record in the store.
    const Value decrypted_config = decrypted_copy(platform, stored_config, connector.config_schema,
                                                  instance.config_id, instance.name);
    Value success = Value::object();
    success["config_id"] = instance.config_id;
    success["name"] = instance.name;
    platform.records->delete_configuration(instance.pk);
    success["status"] =
        status_record(remote_status_value(platform, "finished"),
                      host::format_percent("Configuration %s Successfully Deleted", instance.name));
    send_acknowledgement(platform, success, kRemovedAck, "DELETE", agent_obj);
    conn_instance->on_delete_config(decrypted_config);
    // One atomic change in the store: creates and deletes that overlap never lose a count.
    platform.records->add_to_config_count(connector.id, -1);
    // A 204 answer has no body; the id, name and status text travel only in the acknowledgement.
    return Response::without_body(host::status::HTTP_204_NO_CONTENT);
  } catch (const host::Connector::DoesNotExist&) {
    // Reads the key from `instance` again because connector_id went out of scope with the try
    // block.
    error_message =
        host::format_numbered("Cannot find the connector with connector id {0}",
                              instance.connector ? Value(*instance.connector) : Value(nullptr));
    platform.logger->error(error_message);
  } catch (const host::ConnectorError& error) {
    // The text of a ConnectorError is passed on unchanged and not logged here, whereas other
    // errors get a prefix and a log entry below.
    error_message = error.what();
  } catch (const std::exception& error) {
    error_message = host::format_numbered("Error occurred while deleting the config ERROR :: {0}",
                                          error.what());
    platform.logger->error(error_message);
  }
  Value failure = Value::object();
  failure["config_id"] = instance.config_id;
  failure["name"] = instance.name;
  failure["agent"] = agent_id_of(instance);
  failure["config"] = instance.config;
  return acknowledge_failure(platform, failure, error_message, kRemovedAck, "DELETE", agent_obj);
}

}  // namespace integrations::connectors
