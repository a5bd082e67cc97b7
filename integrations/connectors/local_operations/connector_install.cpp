// Installing a connector package on this node: the request is checked and acknowledged, the
// record saved, and the package installed on a background thread.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/package_request_steps.hpp"
#include "integrations/connectors/internal/local_operations/package_routine.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace integrations::connectors {

namespace {

using host::Response;
using namespace package_request_steps;

constexpr const char* kInstallFailureLine = "Error while installing the connector rpm Error :: {0}";
// Why the connector's folder cannot be had (a name or version leading outside the connectors
// root), or nullopt when it can.
std::optional<std::string> connector_path_problem(const host::Host& platform, const Value& name,
                                                  const Value& version) {
  try {
    platform.utils->get_connector_path(host::text_of(name), host::text_of(version));
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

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

  std::optional<host::Connector> saved;
  try {
    if (!host::truthy(name) || !host::truthy(version)) {
      return refusal("Invalid Input :: connector name or version was not provided.");
    }
    // A connector whose folder would lie outside the connectors root could be neither reported
    // nor deleted once installed: refused before anything is saved or run.
    if (auto problem = connector_path_problem(platform, name, version)) {
      return refusal_without_package(module(), "install", name, version, agent, *problem);
    }
    // The look-up, the status tests and the save are one transaction, so that of two installs of
    // one connector side by side the second finds the first one's record "In-Progress".
    std::optional<host::Connector> connector;
    platform.records->in_transaction([&] {
      connector = first_connector(platform, name, version, agent);
      if (connector && (connector->status == "In-Progress" || connector->status == "Completed")) {
        return;
      }
      // Saved before the routine starts, so that the routine finds the record in this state.
      data["status"] = "In-Progress";
      saved = save_connector_details(platform, connector, data);
    });
    if (!saved && connector->status == "In-Progress") {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already in progress state Connector :: {0} v{1}",
          name, version);
      module().brodacast_connector_operation_message(connector->id, "install", "in-progress");
      return Response(message_body(message));
    }
    if (!saved) {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already installed Connector :: {0} v{1}", name,
          version);
      try {
        module().brodacast_connector_operation_message(connector->id, "install", "Success");
      } catch (const std::exception& error) {
        // An installed connector this node cannot describe (its folder holds no readable
        // info.json) is no install the master can take: it is failed here as the master hears it,
        // so that the next install runs again.
        platform.logger->error(host::format_numbered(kInstallFailureLine, error.what()));
        end_failed_package_work(module(), connector->id, "install", kInstallFailureLine,
                                error.what());
        return std::nullopt;
      }
      return Response(message_body(message));
    }

    const ConnectorsModule* owner = &module();
    start_package_routine(platform, "connector-install", package_text(rpm_name), saved->id,
                          "install", package_text(rpm_full_name), kInstallFailureLine,
                          [owner, id = saved->id](const std::string& text) {
                            end_failed_package_work(*owner, id, "install", kInstallFailureLine,
                                                    text);
                          });
    return Response(
        message_body(host::format_numbered("Installing connector {0} version {1}", name, version)));
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(kInstallFailureLine, error.what()));
    // A record saved "In-Progress" whose install never ran would refuse every later install.
    if (saved)
      end_failed_package_work(module(), saved->id, "install", kInstallFailureLine, error.what());
    return std::nullopt;
  }
}

}  // namespace integrations::connectors
