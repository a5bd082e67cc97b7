// RemoteOperations: the operations a caller aims at a remote agent, each carried out by sending a
// request to that agent. An object holds nothing but a reference to the loaded module. Apart from
// the configuration create, which answers its own failures, none of them catches a failure: it
// reaches the caller, and what was saved or sent before it stays.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/local_operations/detail_delete_options.hpp"

#include <optional>
#include <string>

namespace integrations::connectors {

class ConnectorsModule;

class RemoteOperations {
 public:
  explicit RemoteOperations(const ConnectorsModule& module) : module_(&module) {}

  const ConnectorsModule& module() const { return *module_; }

  // Creates a configuration of a connector on a remote agent: stores it on the master as pending,
  // sends it to the agent and audits the request, without waiting for the agent. A request that
  // names an existing configuration and reports its creation failed re-sends the stored one.
  // Answers HTTP 200 with the stored configuration, HTTP 404 when the connector is unknown, and
  // HTTP 400 while the connector is busy or failed, or when storing or sending failed (what was
  // stored or sent by then stays); a failed audit is logged and changes nothing of the answer.
  // Encrypts the password fields of the caller's "config" in place (a re-send leaves it as given).
  host::Response create_connector_config(host::Value& data,
                                         const host::HttpRequest* request = nullptr) const;

  // Stores the requested changes on the master's configuration as pending, keeping its stored
  // passwords where `data` leaves them out or masks them, sends them to the configuration's agent
  // and audits the request. Always validates as a partial update; `partial` is accepted for the
  // callers' sake only. Answers HTTP 200 with the stored configuration. Catches nothing. Sets
  // "remote_status" in the caller's `data` and encrypts its "config".
  host::Response update_connector_config(host::Configuration& instance, host::Value& data,
                                         bool partial = false,
                                         const host::HttpRequest* request = nullptr) const;

  // Marks the master's configuration as being deleted, asks its agent to delete it and audits
  // the request; the record goes once the agent acknowledges. Answers HTTP 200 with the record
  // as now stored. Catches nothing.
  host::Response delete_connector_config(host::Configuration& instance,
                                         const host::HttpRequest* request = nullptr) const;

  // Records a health check of the connector `name` `version` on `agent` with the configuration
  // `config_id` as an in-progress request, sends it to the agent as health_check, and answers
  // HTTP 200 with the request record and, when there is one, the newest health check of that
  // configuration no longer in progress (answered either way) as the last known health. `agent`
  // left out is this node's SELF_ID as read when the module was loaded; `request` is accepted and
  // not used. No such connector raises Connector::DoesNotExist before anything is saved or sent.
  // Catches nothing.
  host::Response connector_health_check(const host::Value& config_id, const std::string& name,
                                        const std::string& version,
                                        const host::HttpRequest* request = nullptr,
                                        std::optional<host::Value> agent = std::nullopt) const;

  // Records a health check of the agent that `data` names under "agent" (SELF_ID at the call when
  // it names none) as an in-progress request, sends it as agent_health_check and returns the
  // request record. An agent id that no agent has raises Agent::DoesNotExist before anything is
  // saved or sent, since nothing could reach it. Catches nothing.
  host::Value agent_health_check(const host::Value& data) const;

  // Records the action request `input_data` (naming the connector by "connector" and "version")
  // as an in-progress request for `agent`, sends it as execute_action, audits it when its "audit"
  // is true, and answers HTTP 200 with the request record. Catches nothing.
  host::Response execute_connector_action(const host::Value& config_id,
                                          const host::Value& input_data, const host::Value& agent,
                                          const host::HttpRequest* request = nullptr) const;

  // Records an upgrade of the agent `agent_id` as an in-progress request and sends it the upgrade
  // file's content (bytes, a binary value, passed on as they are), `hkey` and this node's release
  // version as agent_upgrade_request. Answers HTTP 200 with the request record. An agent id that
  // no agent has raises Agent::DoesNotExist before anything is saved or sent. Catches nothing.
  host::Response agent_upgrade(const host::Value& agent_id, const host::Value& b_upgrade_file,
                               const host::Value& hkey) const;

  // Installs (or, with "_action" "upgrade", upgrades) the connector package that `data` names on
  // the agent "agent" (this node's SELF_ID when absent): records the master's connector as
  // installation_in_progress, sends install_connector and audits it, and answers HTTP 200 with
  // the saved record. An install in progress or finished is only answered with a message. An
  // agent that is not stored raises Agent::DoesNotExist before anything is saved or sent.
  host::Response connector_install(host::Value& data,
                                   const host::HttpRequest* request = nullptr) const;

  // Saves the details of `data` on the master's connector at once, sends them to its agent as
  // update_connector and audits them; answers HTTP 200 without a body. Refused with HTTP 400
  // unless the connector's last remote operation has finished; a connector with no stored agent
  // raises Agent::DoesNotExist before anything is saved. `data` gains the three keys that name the
  // connector for the agent ("connector_name", "connector_version", "agent_id") and loses
  // "rbac_info".
  host::Response connector_detail_update(host::Value& data, host::Connector& instance,
                                         const host::HttpRequest* request,
                                         bool partial = false) const;

  // Marks the master's connector uninstall_in_progress (the record stays until the agent
  // acknowledges), sends uninstall_connector with `remove_rpm` and audits it with kwargs.request;
  // answers HTTP 204 without a body, whatever state the connector was in.
  host::Response connector_detail_delete(host::Connector& instance, const host::Value& remove_rpm,
                                         const DetailDeleteOptions& kwargs = {}) const;

 private:
  const ConnectorsModule* module_;
};

}  // namespace integrations::connectors
