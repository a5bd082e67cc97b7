// The remote configuration create: a configuration of a connector on a remote agent, stored on
// the master as pending and sent to that agent, or re-sent after its creation failed there.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/input_depth.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace integrations::connectors {

namespace {

using host::Response;

constexpr const char* kInstallInProgress =
    "Connector Installation in Progress, please try once ack recieved";
constexpr const char* kInstallFailed =
    "Connector installation failed on agent, please retry the installation";

// The refusal of a connector whose install or removal is under way or has failed, if any. The
// connector's states are compared with these literal texts, whatever REMOTE_STATUS holds.
std::optional<Response> refusal_for_connector_state(const host::Connector& connector) {
  const Value state = host::entry_or(connector.remote_status, "status");
  if (state == "in-progress" || state == "deletion-in-progress") {
    return Response(message_body(kInstallInProgress), host::status::HTTP_400_BAD_REQUEST);
  }
  if (host::entry_or(connector.remote_status, "status") == "failed") {
    return Response(message_body(kInstallFailed), host::status::HTTP_400_BAD_REQUEST);
  }
  return std::nullopt;
}

}  // namespace

Response RemoteOperations::create_connector_config(Value& data,
                                                   const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  // Refused before the first read, which copies; nothing is stored, sent or audited.
  if (too_deep(data)) return refusal(too_deep_request_text());
  const Value name = host::entry_or(data, "name", "");
  const Value connector_name = host::entry_or(data, "connector_name");
  const Value connector_version = host::entry_or(data, "connector_version");
  const Value agent = host::entry_or(data, "agent");
  std::optional<host::Agent> agent_obj;

  const std::vector<host::Connector> connectors =
      platform.records->connectors_matching(connector_name, connector_version, agent);
  if (connectors.empty()) {
    return Response(message_body("Connector Does not exist"), host::status::HTTP_404_NOT_FOUND);
  }
  const host::Connector& connector = connectors.front();
  if (auto refusal = refusal_for_connector_state(connector)) return std::move(*refusal);

  const Value config_id = host::entry_or(data, "config_id");
  const Value pending =
      status_record(remote_status_or_none(platform, "in_progress"),
                    host::format_numbered("Configuration has been published to agent {0}", agent));

  std::optional<host::Configuration> existing;
  bool retry = false;
  std::string audit_status;
  Value body;
  // What the serializer is handed: the request's configuration, its passwords encrypted, or for
  // a retry only the state, since the stored configuration goes out again as stored.
  const auto serializer_input_for = [&](bool retrying) {
    Value serializer_input = Value::object();
    if (retrying) {
      serializer_input["remote_status"] = pending;
      return serializer_input;
    }
    Value no_config;
    Value& config = data.contains("config") ? data["config"] : no_config;
    platform.utils->encrypt_password(connector.config_schema, config);
    serializer_input["config_id"] =
        data.contains("config_id") ? data["config_id"] : Value(platform.runtime->uuid4());
    serializer_input["name"] = name;
    serializer_input["default"] = host::entry_or(data, "default", false);
    serializer_input["config"] = config;
    serializer_input["connector"] = connector.id;
    serializer_input["agent"] = agent;
    serializer_input["remote_status"] = pending;
    return serializer_input;
  };
  // A failure before the save reaches the caller; a refusal of the serializer or a failed save
  // is answered.
  std::optional<std::string> save_failure;
  std::unique_ptr<host::ConnectorConfigurationSerializer> configuration_serializer;
  const auto check = [&](Value serializer_input) {
    try {
      // The retry hands over the state alone, so it must not be held to the fields a whole
      // configuration requires.
      configuration_serializer = platform.serializers->configuration(
          existing ? &*existing : nullptr, std::move(serializer_input), /*partial=*/retry);
      configuration_serializer->is_valid(/*raise_exception=*/true);
    } catch (const std::exception& error) {
      save_failure = error.what();
      throw;
    }
  };
  const auto save = [&] {
    try {
      const host::Configuration saved = configuration_serializer->save();
      // A new copy counts only once its agent acknowledges its creation as finished; a copy
      // already held keeps its counted state.
      if (!existing) platform.records->set_configuration_counted(saved.pk, false);
    } catch (const std::exception& error) {
      save_failure = error.what();
      throw;
    }
  };
  try {
    if (!host::truthy(config_id)) {
      // Without a config_id there is no copy to find: the encryption and the serializer's checks
      // are done before the store is taken, and only the save and its counted state are one
      // transaction, so that concurrent creates do not queue behind that work.
      check(serializer_input_for(false));
      platform.records->in_transaction(save);
    } else {
      // The look-up of the config_id and the save are one transaction, so that of two creates of
      // one config_id side by side the second finds and updates the first one's copy.
      platform.records->in_transaction([&] {
        existing = platform.records->first_configuration_with_config_id(config_id);
        if (existing) {
          const Value requested_status = host::entry_or(data, "remote_status", Value::object());
          retry = host::entry_or(requested_status, "status") ==
                  remote_status_or_none(platform, "failed");
        }
        check(serializer_input_for(retry));
        save();
      });
    }
  } catch (const std::exception&) {
    if (!save_failure) throw;
  }

  const auto answer_failure = [&](const std::string& text) {
    audit_status = "failed";
    body = message_body(host::format_numbered("connector configuration failed: {0}", text));
  };
  if (save_failure) {
    answer_failure(*save_failure);
  } else {
    try {
      agent_obj = module().get_agent_obj(agent);
      // Rendered once: the answer is the saved copy, the request the same with the connector
      // named for the agent.
      Value rendered = configuration_serializer->data();
      Value broadcast_data = rendered;
      add_connector_identity(broadcast_data, connector);
      send_request(platform, std::move(broadcast_data), RequestKind::configure_connector,
                   agent_obj);
      audit_status = "success";
      body = std::move(rendered);
    } catch (const std::exception& error) {
      answer_failure(error.what());
    }
  }

  try {
    const std::string audit_message = host::format_numbered(
        "Configuration connector [{0}] version [{1}] on agent [{2}]", connector_name,
        connector_version, agent_obj ? Value(agent_obj->name) : agent);
    // Nothing of a retry was encrypted, so its request may still hold clear passwords.
    Value audited = retry ? with_masked_passwords(platform, data, connector.config_schema) : data;
    publish_audit_event(platform, std::move(audited), audit_status,
                        audit_operation(platform, "CONFIGURATION_AUDIT_OPERATIONS", "create"),
                        audit_message, request);
  } catch (const std::exception&) {
    platform.logger->exception(host::format_numbered(
        "Failed auditing configuration add operation for connector: {0}, version: {1}, agent: {2}",
        connector_name, connector_version, agent));
  }

  return Response(std::move(body), audit_status == "success" ? host::status::HTTP_200_OK
                                                             : host::status::HTTP_400_BAD_REQUEST);
}

}  // namespace integrations::connectors
