// The names and commands of connector packages, shared by the module and every host: the prefix
// of a connector package, the package name of a connector, the test that a name may reach the
// package manager, and the removal command. yum reads a package argument as a pattern, so a name
// holding "*", "?" or "[" would name every package it matches; the test below is what keeps such
// a name, or an option, from reaching it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace integrations::connectors::host {

inline constexpr std::string_view kConnectorPackagePrefix = "tarvo-connector-";

// "tarvo-connector-<name>-<version>"; a connector without a version is packaged under
// "tarvo-connector-<name>" alone. Nothing is escaped: the name only ever travels as one argument
// of an argument list, and is tested before it does.
inline std::string connector_package_name(const std::string& connector_name,
                                          const std::string& connector_version) {
  std::string package = std::string(kConnectorPackagePrefix) + connector_name;
  if (!connector_version.empty()) package += "-" + connector_version;
  return package;
}

// True for a name that starts with the connector prefix, has more after it, and holds nothing
// but ASCII letters, digits and "._+-". The test does not depend on the locale.
inline bool is_plain_connector_package_name(std::string_view package) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
  };
  return package.size() > kConnectorPackagePrefix.size() &&
         package.substr(0, kConnectorPackagePrefix.size()) == kConnectorPackagePrefix &&
         std::all_of(package.begin(), package.end(), plain);
}

// The argument list that removes `package`: sudo /bin/yum remove <package> -y.
inline std::vector<std::string> package_removal_command(const std::string& package) {
  return {"sudo", "/bin/yum", "remove", package, "-y"};
}

}  // namespace integrations::connectors::host
