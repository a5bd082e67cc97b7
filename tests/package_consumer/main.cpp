// Loads the installed module on the installed embedded host and dispatches for this node.
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"

#include <cstdio>
#include <variant>

int main() {
  using namespace integrations;
  embedded_host::EmbeddedHost platform;
  connectors::ConnectorsModule module(platform.host());
  const auto operations = module.identify_executable_class(std::nullopt);
  const bool local = std::holds_alternative<connectors::SelfOperations>(operations);
  std::puts(local ? "loaded: SelfOperations for this node" : "unexpected class");
  return local ? 0 : 1;
}
