// The dispatch rule: which operations class carries out a request for a target agent.
#include "integrations/connectors/module.hpp"

namespace integrations::connectors {

ExecutableClass ConnectorsModule::identify_executable_class(
    const std::optional<host::Agent>& agent_obj) const {
  if (!agent_obj.has_value() || agent_obj->is_local) {
    return SelfOperations(*this);
  }
  return RemoteOperations(*this);
}

}  // namespace integrations::connectors
