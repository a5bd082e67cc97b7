// RemoteOperations: the operations a caller aims at a remote agent, each carried out by sending a
// request to that agent. An object holds nothing but a reference to the loaded module.
#pragma once

namespace integrations::connectors {

class ConnectorsModule;

class RemoteOperations {
 public:
  explicit RemoteOperations(const ConnectorsModule& module) : module_(&module) {}

  const ConnectorsModule& module() const { return *module_; }

 private:
  const ConnectorsModule* module_;
};

}  // namespace integrations::connectors
