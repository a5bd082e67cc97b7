// The master's half of installing a connector package on a remote agent: record the install as in
// progress, send install_connector, audit it and answer at once; the agent's acknowledgement
// completes or fails the record later.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/audit_events.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/package_request_steps.hpp"
#include "integrations/connectors/internal/remote_operations/remote_steps.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace integrations::connectors {

namespace {

using host::Response;
using host::status::HTTP_200_OK;

constexpr const char* kAlreadyInProgress =
    "Connector you are trying to install is already in progress";
constexpr const char* kAlreadyInstalled =
    "Connector you are trying to install is already installed Connector :: {0} v{1}";
constexpr const char* kAuditText = "{0} connector [{1}] version [{2}] on agent [{3}]";

// The record data of the install: the request's package and identity, in progress.
Value install_record_data(const host::Host& platform, const Value& data, const Value& name,
                          const Value& version, const Value& agent) {
  Value conn_data = Value::object();
  conn_data["name"] = name;
  conn_data["rpm_name"] = host::entry_or(data, "rpm_name", "");
  conn_data["rpm_full_name"] = host::entry_or(data, "rpm_full_name");
  conn_data["version"] = version;
  conn_data["agent"] = agent;
  conn_data["label"] = host::entry_or(data, "name");
  conn_data["status"] = "in-progress";
  conn_data["remote_status"] =
      status_only(remote_status_value(platform, "installation_in_progress"));
  return conn_data;
}

}  // namespace

Response RemoteOperations::connector_install(Value& data, const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  const Value agent = package_request_steps::requested_agent(platform, data);
  const Value audit_action = host::entry_or(data, "_action", "install");
  const Value conn_data = install_record_data(platform, data, name, version, agent);

  // The look-up, the state test and the save are one transaction, so that of two installs of one
  // connector side by side the second finds the first one's record in progress: one record, one
  // request.
  std::optional<Response> refused;
  std::optional<host::Connector> found;
  std::optional<host::Agent> target;
  std::unique_ptr<host::ConnectorDetailSerializer> serializer;
  host::Connector saved;
  platform.records->in_transaction([&] {
    found = package_request_steps::first_connector(platform, name, version, agent);
    if (found) {
      // These literal states are what the agent and the master write while busy or done; the
      // host's REMOTE_STATUS values decide which of its own states they catch.
      const Value state = host::entry_or(found->remote_status, "status");
      if (state == "in-progress" || state == "deletion-in-progress") {
        refused = Response(message_body(kAlreadyInProgress), HTTP_200_OK);
        return;
      }
      if (state == "finished") {
        refused = Response(message_body(host::format_numbered(kAlreadyInstalled, name, version)));
        return;
      }
    }

    // Without a stored agent the request would go nowhere while the record waits for an
    // acknowledgement that never comes; refuse before anything is saved.
    target = module().get_agent_obj(agent);
    if (!target) {
      throw host::Agent::DoesNotExist("Agent " + host::text_of(agent) + " does not exist");
    }

    serializer =
        platform.serializers->connector_detail(found ? &*found : nullptr, conn_data, false);
    serializer->is_valid(/*raise_exception=*/true);
    saved = serializer->save();
  });
  if (refused) return std::move(*refused);

  // Rendered once: the answer is the saved record, the request the same with the package named.
  Value rendered;
  Value payload;
  send_or_store_failure(
      platform,
      [&] {
        rendered = serializer->data();
        payload = rendered;
        host::make_room(payload, 2);
        payload["rpm_name"] = host::entry_or(data, "rpm_name");
        payload["rpm_full_name"] = host::entry_or(data, "rpm_full_name");
        send_request(platform, payload, RequestKind::install_connector, target);
      },
      [&](const std::string& text) {
        store_connector_failure(platform, saved.id, "installation_failed", text);
      });

  const std::string first_word = audit_action == "upgrade" ? "Updating" : "Installing";
  const std::string audit_message =
      host::format_numbered(kAuditText, first_word, name, version, target->name);
  publish_audit_event(platform, std::move(payload), "Success",
                      audit_operation_or_none(platform, "CONNECTOR_AUDIT_OPERATIONS", audit_action),
                      audit_message, request);
  return Response(std::move(rendered), HTTP_200_OK);
}

}  // namespace integrations::connectors
