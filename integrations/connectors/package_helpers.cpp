// The connector package helpers: whether the package database lists a connector's package, and
// the removal of a connector's package with yum. Both run their command from an argument list,
// never through a command interpreter, so no name can turn into command text.
#include "integrations/connectors/host/connector_packages.hpp"
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

Value ConnectorsModule::get_remove_rpm(const Value& remove_rpm, const std::string& rpm_name) const {
  if (!host::truthy(remove_rpm)) return remove_rpm;
  std::string listing;
  try {
    listing = host_.commands->run({"rpm", "-qia"}).standard_output;
  } catch (const host::CommandStartError&) {
    return false;  // no package database to ask: nothing is known to be installed
  }
  if (listing.find(rpm_name) != std::string::npos) return remove_rpm;
  return false;
}

void ConnectorsModule::remove_connector_rpm(const std::string& connector_name,
                                            const std::string& connector_version) const {
  // Built like the name the package test looks for, so a connector without a version is removed
  // under the package that was found installed.
  const std::string package = host::connector_package_name(connector_name, connector_version);
  try {
    if (!host::is_plain_connector_package_name(package)) {
      throw std::invalid_argument("refusing to remove '" + package +
                                  "': a package name holds only letters, digits and \"._+-\"");
    }
    const auto output = host_.commands->run(host::package_removal_command(package));
    // Only the error stream tells a failure; the exit status is not examined.
    if (!output.error_output.empty()) throw std::runtime_error(output.error_output);
    if (!output.standard_output.empty()) {
      host_.logger->info(
          host::format_numbered("Connector {0} v{1} rpm removed successfully OUTPUT :: {2}",
                                connector_name, connector_version, output.standard_output));
    }
  } catch (const std::exception& error) {
    host_.logger->error(
        host::format_numbered("Error while removing the connector rpm Error :: {0}", error.what()));
  }
}

}  // namespace integrations::connectors
