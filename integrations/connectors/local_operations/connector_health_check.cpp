// The connector health check on this node: the connector's own check with a named or the default
// configuration, the hand-over to the active primary, and the four shapes of the acknowledgement
// that the master receives as health_check_ack.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/primary_forwarding.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

namespace {

using host::Response;
using host::status::HTTP_200_OK;
using host::status::HTTP_400_BAD_REQUEST;

// Takes the place of a missing or empty configuration identifier in the look-up. When the look-up
// then fails, this text is also what the failure payload reports as "config_id".
constexpr const char* kDefaultConfigRequest = "get_default_config";
constexpr const char* kNotFoundText = "Connector {0} with version {1} not found";
constexpr const char* kConnectorErrorText =
    "Error on health check of the connector {0} version {1}: {2}";
constexpr const char* kOtherErrorText = "Error on health check of the connector {0} version {1}";
constexpr const char* kFailureLine = "{0} ERROR {1}";

// What the steps have found so far; a failure payload reports from it.
struct CheckProgress {
  // Empty until the agent has been read, so a failure in that very step is acknowledged without a
  // target.
  std::optional<host::Agent> target;
  Value config_id;
  Value configuration = nullptr;  // none until fetched
};

// The success payload comes from the connector's own code, so its type is checked before each
// write. A list returned by the check, for example, throws here, and the caller gets the general
// failure answer with HTTP 400.
void set_entry(Value& mapping, const std::string& key, Value value) {
  if (!mapping.is_object()) {
    throw std::invalid_argument("cannot set entry '" + key + "' of a health-check result of type " +
                                std::string(mapping.type_name()));
  }
  mapping[key] = std::move(value);
}

Value disconnected(const host::Host& platform) {
  return remote_status_value(platform, "disconnected");
}

// The configuration the check used, when one was fetched, or else the identifier asked for.
void add_failure_tail(Value& payload, const CheckProgress& progress, const Value& request_id) {
  // With an empty identifier in the request, a failed agent look-up reports it still empty, a
  // missing connector reports "get_default_config", and a failure after the fetch reports the
  // fetched configuration's own "config_id".
  payload["config_id"] = host::truthy(progress.configuration)
                             ? host::entry_or(progress.configuration, "config_id")
                             : progress.config_id;
  payload["_status"] = false;
  payload["request_id"] = request_id;
}

// Here "status" is the bare state and the text stands beside it in "message"; the not-found answer
// instead puts both into one status record.
Value error_payload(Value state, const std::string& message, const std::string& stack_trace) {
  Value payload = Value::object();
  payload["status"] = std::move(state);
  payload["message"] = message;
  payload["stack_trace"] = stack_trace;
  return payload;
}

Response answer_failure(const host::Host& platform, Value payload, const CheckProgress& progress,
                        const Value& request_id) {
  add_failure_tail(payload, progress, request_id);
  send_acknowledgement(platform, payload, RequestKind::health_check, progress.target);
  return Response(std::move(payload), HTTP_400_BAD_REQUEST);
}

}  // namespace

Response SelfOperations::connector_health_check(Value config_id, const std::string& name,
                                                const std::string& version,
                                                const host::HttpRequest* request,
                                                std::optional<Value> agent,
                                                const Value& request_id) const {
  const host::Host& platform = module_->host();
  const Value agent_id = agent ? std::move(*agent) : module_->self_operations_default_agent();
  CheckProgress progress;
  progress.config_id = std::move(config_id);
  try {
    progress.target = platform.records->get_agent(agent_id);
    if (!host::truthy(progress.config_id)) progress.config_id = kDefaultConfigRequest;
    const host::Connector connector = platform.records->get_connector(name, version, agent_id);

    host::GetConfigurationArgs fetch;
    fetch.conn_id = connector.id;
    fetch.config_id = progress.config_id;
    fetch.decrypt = true;
    fetch.config_schema = connector.config_schema;
    progress.configuration = platform.utils->get_configuration(fetch);
    auto code = platform.utils->get_connector_instance(name, version, connector);

    // A health check repeats the incoming request as it came: no verb, no body.
    if (auto forwarded = forward_to_primary(
            platform, ModesRead::after_primary_test,
            [&connector] { return ingestion_modes_of(connector); }, request, std::nullopt,
            nullptr)) {
      return *forwarded;
    }

    Value payload = code->verify_health(progress.configuration, Value(connector.active));
    set_entry(payload, "name", name);
    set_entry(payload, "version", version);
    set_entry(payload, "config_id", host::entry_or(progress.configuration, "config_id"));
    set_entry(payload, "_status", true);
    set_entry(payload, "request_id", request_id);
    send_acknowledgement(platform, payload, RequestKind::health_check, progress.target);
    return Response(std::move(payload), HTTP_200_OK);
  } catch (const host::Connector::DoesNotExist&) {
    const std::string message = host::format_numbered(kNotFoundText, name, version);
    platform.logger->error(message);
    Value payload = Value::object();
    payload["name"] = name;
    payload["version"] = version;
    payload["status"] = status_record(disconnected(platform), message);
    return answer_failure(platform, std::move(payload), progress, request_id);
  } catch (const host::ConnectorError& error) {
    const std::string stack_trace = platform.runtime->stack_trace();
    const std::string message =
        host::format_numbered(kConnectorErrorText, name, version, error.what());
    platform.logger->exception(host::format_numbered(kFailureLine, message, error.what()));
    Value payload = error_payload(disconnected(platform), message, stack_trace);
    return answer_failure(platform, std::move(payload), progress, request_id);
  } catch (const std::exception& error) {
    const std::string stack_trace = platform.runtime->stack_trace();
    const std::string message = host::format_numbered(kOtherErrorText, name, version);
    Value payload = error_payload(disconnected(platform), message, stack_trace);
    platform.logger->exception(host::format_numbered(kFailureLine, message, error.what()));
    return answer_failure(platform, std::move(payload), progress, request_id);
  }
}

}  // namespace integrations::connectors
