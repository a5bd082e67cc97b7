// The loaded connector-operations module: built from a host's facility table, it checks that
// every facility is there, captures this node's SELF_ID for the two health-check defaults, and
// offers the module functions (dispatch, record look-ups, package helpers and the install and
// removal acknowledgement). It keeps no other state.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <optional>
#include <string>
#include <variant>

namespace integrations::connectors {

using host::Value;

// What identify_executable_class returns; call a shared operation on either with std::visit.
using ExecutableClass = std::variant<SelfOperations, RemoteOperations>;

class ConnectorsModule {
 public:
  // Loads the module. Raises host::ModuleLoadError when a facility is missing or the settings
  // have no SELF_ID; nothing of the module is usable then. Nothing else runs: no record is read,
  // no message sent, no thread started.
  explicit ConnectorsModule(const host::Host& platform);

  const host::Host& host() const { return host_; }

  // The SELF_ID value read at load, default `agent` of each class's connector_health_check.
  const Value& self_operations_default_agent() const { return self_default_agent_; }
  const Value& remote_operations_default_agent() const { return remote_default_agent_; }

  // The configuration named by `pk`: text of digits only is its numeric primary key, any other
  // text its config_id. Nullopt when none matches; a `pk` that is not text raises
  // std::invalid_argument.
  std::optional<host::Configuration> get_configuration_obj(const Value& pk) const;

  // The first agent whose agent_id equals `agent_id`, or nullopt.
  std::optional<host::Agent> get_agent_obj(const Value& agent_id) const;

  // The removal flag to go on with: `remove_rpm` itself while the package database lists
  // `rpm_name` (a plain, case-sensitive substring of the full listing), false otherwise. A false
  // flag is returned as it came, without asking the package database.
  Value get_remove_rpm(const Value& remove_rpm, const std::string& rpm_name) const;

  // Removes the connector's package with yum through sudo and logs the outcome; raises nothing.
  // Meant as the only work of a background thread.
  void remove_connector_rpm(const std::string& connector_name,
                            const std::string& connector_version) const;

  // A new SelfOperations for no agent or this node's own agent, a new RemoteOperations otherwise.
  ExecutableClass identify_executable_class(const std::optional<host::Agent>& agent_obj) const;

  // Sends the acknowledgement of a connector install (`command` "install") or uninstall (any
  // other command): success only for `status` exactly "Success". The connector record `conn_id`,
  // when there is one, supplies the name, version and agent in place of the arguments. Catches
  // nothing.
  void brodacast_connector_operation_message(const Value& conn_id, const std::string& command,
                                             const std::string& status, const Value& name = nullptr,
                                             const Value& version = nullptr,
                                             const Value& agent_id = nullptr,
                                             const Value& message = nullptr) const;

 private:
  host::Host host_;
  Value self_default_agent_;
  Value remote_default_agent_;
};

}  // namespace integrations::connectors
