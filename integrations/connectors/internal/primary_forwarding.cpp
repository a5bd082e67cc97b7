// The forwarding rule: the LW_AGENT test, the active-primary test, the ingestion-mode test, and
// the repeat of the incoming request on the primary.
#include "integrations/connectors/internal/primary_forwarding.hpp"

#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/platform_decisions.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

namespace {

bool lists_mode(const Value& modes, const Value& mode) {
  if (!modes.is_array()) {
    throw std::invalid_argument("the connector's ingestion modes are not a list but " +
                                std::string(modes.type_name()));
  }
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

Value request_uri_of(const host::HttpRequest* request) {
  if (request == nullptr) {
    throw std::invalid_argument("the request must go to the active primary, but there is none");
  }
  if (!request->META.is_object() || !request->META.contains("REQUEST_URI")) {
    throw std::invalid_argument("the request to hand to the active primary has no REQUEST_URI");
  }
  return request->META["REQUEST_URI"];
}

}  // namespace

Value ingestion_modes_of(const host::Connector& connector) {
  return host::entry_or(connector.metadata, "ingestion_modes", Value::array());
}

std::optional<host::Response> forward_to_primary(const host::Host& platform, ModesRead when,
                                                 const std::function<Value()>& read_modes,
                                                 const host::HttpRequest* request,
                                                 const std::optional<std::string>& verb,
                                                 const Value* body_data) {
  if (host::truthy(setting(platform, "LW_AGENT"))) return std::nullopt;

  Value modes;
  if (when == ModesRead::after_lw_agent_test) modes = read_modes();
  const Value decision = active_primary_decision(platform);
  if (when == ModesRead::after_primary_test) modes = read_modes();

  const Value& is_primary = decision[0];
  const Value& primary_node_id = decision[1];
  if (host::truthy(is_primary)) return std::nullopt;
  if (!lists_mode(modes, constant(platform, "NOTIFICATION_BASED_INGESTION"))) return std::nullopt;

  const Value request_uri = request_uri_of(request);
  std::optional<std::string> body;
  if (body_data != nullptr) body = body_data->dump();
  Value connector_response_json =
      platform.utils->get_response_primary(primary_node_id, request_uri, verb, body);
  return host::Response(std::move(connector_response_json), host::status::HTTP_200_OK);
}

}  // namespace integrations::connectors
