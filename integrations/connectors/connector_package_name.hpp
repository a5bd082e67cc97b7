// The name under which a connector is installed as a system package.
#pragma once

#include <string>

namespace integrations::connectors {

// "tarvo-connector-<name>-<version>"; a connector without a version is packaged under
// "tarvo-connector-<name>" alone. Nothing is escaped: the name only ever travels as one argument
// of an argument list.
inline std::string connector_package_name(const std::string& connector_name,
                                          const std::string& connector_version) {
  std::string package = "tarvo-connector-" + connector_name;
  if (!connector_version.empty()) package += "-" + connector_version;
  return package;
}

}  // namespace integrations::connectors
