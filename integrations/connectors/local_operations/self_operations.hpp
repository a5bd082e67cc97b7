// SelfOperations: the operations carried out on this node itself. An object holds nothing but a
// reference to the loaded module; any two objects behave alike.
#pragma once

namespace integrations::connectors {

class ConnectorsModule;

class SelfOperations {
 public:
  explicit SelfOperations(const ConnectorsModule& module) : module_(&module) {}

  const ConnectorsModule& module() const { return *module_; }

 private:
  const ConnectorsModule* module_;
};

}  // namespace integrations::connectors
