// Installing a connector package on this node: the request is checked and acknowledged, the
// record saved, and the package installed on a background thread.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host_access.hpp"
#include "integrations/connectors/local_operations/package_request_steps.hpp"
#include "integrations/connectors/local_operations/package_routine.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <optional>
#include <string>

namespace integrations::connectors {

namespace {

using host::Response;
using namespace package_request_steps;

constexpr const char* kInstallFailureLine = "Error while installing the connector rpm Error :: {0}";

}  // namespace

std::optional<Response> SelfOperations::connector_install(
    Value& data, [[maybe_unused]] const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  const Value rpm_name = take_entry(data, "rpm_name", "");
  const Value rpm_full_name = host::entry_or(data, "rpm_full_name", "");
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  const Value agent = requested_agent(platform, data);
  data["agent"] = agent;

  if (!host::truthy(rpm_name) && !host::truthy(rpm_full_name)) {
    return refusal_without_package(
        module(), "install", name, version, agent,
        "Invalid Input :: No connector rpm name or rpm_full_name was provided");
  }

  try {
    if (!host::truthy(name) || !host::truthy(version)) {
      return refusal("Invalid Input :: connector name or version was not provided.");
    }
    std::optional<host::Connector> connector = first_connector(platform, name, version, agent);
    if (connector && connector->status == "In-Progress") {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already in progress state Connector :: {0} v{1}",
          name, version);
      module().brodacast_connector_operation_message(connector->id, "install", "in-progress");
      return Response(message_body(message));
    }
    if (connector && connector->status == "Completed") {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already installed Connector :: {0} v{1}", name,
          version);
      module().brodacast_connector_operation_message(connector->id, "install", "Success");
      return Response(message_body(message));
    }

    // Saved before the routine starts, so that the routine finds the record in this state and a
    // second request meanwhile is refused as an install under way.
    data["status"] = "In-Progress";
    const host::Connector saved = save_connector_details(platform, connector, data);
    start_package_routine(platform, "connector-install", package_text(rpm_name), saved.id,
                          "install", package_text(rpm_full_name), kInstallFailureLine);
    return Response(
        message_body(host::format_numbered("Installing connector {0} version {1}", name, version)));
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(kInstallFailureLine, error.what()));
    return std::nullopt;
  }
}

}  // namespace integrations::connectors
