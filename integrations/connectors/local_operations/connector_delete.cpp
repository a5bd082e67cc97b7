// Requesting the removal of a connector package on this node: the request is checked, the record
// marked, and the package removed on a background thread.
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/package_request_steps.hpp"
#include "integrations/connectors/internal/local_operations/package_routine.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <optional>
#include <string>

namespace integrations::connectors {

namespace {

using host::Response;
using namespace package_request_steps;

constexpr const char* kRemovalFailureLine =
    "Error while uninstalling the connector rpm Error :: {0}";

}  // namespace

std::optional<Response> SelfOperations::connector_delete(Value& data) const {
  const host::Host& platform = module().host();
  const Value rpm_name = take_entry(data, "rpm_name", nullptr);
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  // Used for the look-up and the acknowledgement only: the serializer sees no default agent.
  const Value agent = requested_agent(platform, data);

  // A package name that is not text names no package either; the master hears of it the same way.
  if (!host::truthy(rpm_name) || !rpm_name.is_string()) {
    return refusal_without_package(module(), "remove", name, version, agent,
                                   "Invalid Input :: No connector rpm name was provided");
  }

  std::optional<host::Connector> saved;
  try {
    if (!host::truthy(name) || !host::truthy(version)) {
      return refusal("Invalid Input :: connector name or version was not provided.");
    }
    const std::string& package = rpm_name.get_ref<const std::string&>();
    if (package.find("tarvo-connector") == std::string::npos) {
      return refusal("Invalid Input :: rpm name provided was not for connector");
    }
    // The look-up and the save are one transaction, so that two removals of a connector this
    // node does not hold, side by side, create one record and not two.
    platform.records->in_transaction([&] {
      std::optional<host::Connector> connector = first_connector(platform, name, version, agent);
      data["status"] = remote_status_or_none(platform, "uninstall_in_progress");
      saved = save_connector_details(platform, connector, data);
    });
    const ConnectorsModule* owner = &module();
    start_package_routine(platform, "connector-remove", package, saved->id, "remove", std::nullopt,
                          kRemovalFailureLine, [owner, id = saved->id](const std::string& text) {
                            end_failed_package_work(*owner, id, "remove", kRemovalFailureLine,
                                                    text);
                          });
    return Response(message_body(
        host::format_numbered("Uninstalling connector {0} version {1}", name, version)));
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(kRemovalFailureLine, error.what()));
    // A record marked as being uninstalled whose removal never ran would wait for ever, and so
    // would the master.
    if (saved) {
      end_failed_package_work(module(), saved->id, "remove", kRemovalFailureLine, error.what());
    }
    return std::nullopt;
  }
}

}  // namespace integrations::connectors
