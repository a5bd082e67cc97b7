// SelfOperations: the operations carried out on this node itself. An object holds nothing but a
// reference to the loaded module; any two objects behave alike.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/local_operations/detail_delete_options.hpp"

#include <optional>
#include <string>
#include <variant>

namespace integrations::connectors {

class ConnectorsModule;

// What agent_health_check gives: the health mapping when the agent is known here, otherwise
// HTTP 404 without a body.
using AgentHealthResult = std::variant<host::Value, host::Response>;

class SelfOperations {
 public:
  explicit SelfOperations(const ConnectorsModule& module) : module_(&module) {}

  const ConnectorsModule& module() const { return *module_; }

  // Creates a configuration of a connector on this node: validates it against the connector's
  // schema, stores it with its password fields encrypted, gives the connector's code a clear-text
  // copy, counts it and acknowledges the outcome. Answers HTTP 201 with the stored configuration,
  // HTTP 400 with a message, or the active primary's answer when the request belongs there.
  // Works on the caller's `data`: a generated "config_id", the encryption of its "config" and, on
  // failure, the failure "status" stay in it.
  host::Response create_connector_config(host::Value& data,
                                         const host::HttpRequest* request = nullptr) const;

  // Updates a configuration on this node from `data`, keeping its stored passwords where `data`
  // leaves them out, and acknowledges the outcome. Answers HTTP 200 with the saved configuration
  // (passwords masked), HTTP 400 with a message, or the active primary's answer. Writes "status",
  // "agent" and "remote_status" into `data`, and on failure the record's identity and config.
  host::Response update_connector_config(host::Configuration& instance, host::Value& data,
                                         bool partial = false,
                                         const host::HttpRequest* request = nullptr) const;

  // Deletes a configuration on this node, lets the connector's code know and lowers the count.
  // Answers HTTP 204 without a body, HTTP 400 with a message, or the active primary's answer.
  host::Response delete_connector_config(host::Configuration& instance,
                                         const host::HttpRequest* request = nullptr) const;

  // Starts installing the connector package that `data` names, on a background thread, and
  // answers at once; refuses (and acknowledges) an install that is under way or done. Takes
  // "rpm_name" out of `data` and writes "agent" (and "status" for a started install) into it.
  // Nullopt after a failure it caught and logged.
  std::optional<host::Response> connector_install(host::Value& data,
                                                  const host::HttpRequest* request = nullptr) const;

  // Starts removing the connector package that `data` names, on a background thread, and answers
  // at once. Takes "rpm_name" out of `data` and writes "status" into it. Nullopt after a failure
  // it caught and logged.
  std::optional<host::Response> connector_delete(host::Value& data) const;

  // Updates the connector's details through the detail serializer, tells the connector utilities
  // of a changed active flag and acknowledges the outcome; a change of the active flag that
  // belongs to the active primary is forwarded there instead. Any caught failure answers
  // HTTP 400 and sets "status" in `data`.
  host::Response connector_detail_update(host::Value& data, host::Connector& instance,
                                         const host::HttpRequest* request = nullptr,
                                         bool partial = false) const;

  // Deletes the connector with its package, folder, playbook collections and annotations, or
  // hands the job to connector_delete when its package is to be removed. Nullopt for a deletion
  // that reached this node from another cluster node.
  std::optional<host::Response> connector_detail_delete(
      host::Connector& instance, const host::Value& remove_rpm,
      const DetailDeleteOptions& kwargs = {}) const;

  // Runs the connector's own health check with the configuration `config_id` (a false value asks
  // for the connector's default one) and acknowledges the outcome as health_check_ack. Answers
  // HTTP 200 with the check's result, HTTP 400 with a failure payload, or HTTP 200 with the active
  // primary's answer for a notification-based connector that belongs there. `agent` left out is
  // this node's SELF_ID as read when the module was loaded; `request_id` is echoed unchanged.
  host::Response connector_health_check(host::Value config_id, const std::string& name,
                                        const std::string& version,
                                        const host::HttpRequest* request = nullptr,
                                        std::optional<host::Value> agent = std::nullopt,
                                        const host::Value& request_id = nullptr) const;

  // Reports this node's release version and clock as the health of the agent that `data` names
  // under "agent", writes that report into `data` as "status" (with "_status" true) and
  // acknowledges it as agent_health_check_ack. An agent not known here gets HTTP 404 and leaves
  // `data` as it was. Catches nothing.
  AgentHealthResult agent_health_check(host::Value& data) const;

  // Applies an agent's acknowledgement of a configuration create or update to the master's copy:
  // updates the copy the master holds for that agent, or creates it under the master's record of
  // the same connector, and notifies the outcome. `method` is the acknowledgement's verb as the
  // agent sent it, which the host's bus handler passes on: "POST" for configure_connector_ack,
  // "PUT" for configuration_update_ack. Only a create that reports finished, for a copy not
  // already finished, raises the connector's count, so the count follows what exists on the agent.
  // Logs the failures it meets instead of raising them, except those of reading `data` at the
  // start and of its own failure report. On the create path "remote_status", "status" and
  // "connector" are set in the caller's `data`.
  void connector_config_ack(host::Value& data, const host::Value& status,
                            const host::Value& method) const;

  // Applies an agent's acknowledgement of a configuration removal to the master's copy, found by
  // its config_id alone: a reported failure is stored in it, any other report deletes it and then
  // lowers its connector's count; either is notified. Catches nothing: an unknown config_id raises
  // Configuration::DoesNotExist before anything changes.
  void delete_connector_config_ack(const host::Value& data, const host::Value& status) const;

  // Applies on the master an agent's acknowledgement of a connector install. A finished install
  // is recorded with its configurations through the host's insert_connector; when that fails, the
  // failure is logged and stored as installation_failed with the error's text. Any other outcome
  // is stored on the master's record (a failure of an install in progress as
  // installation_failed), which must exist. Then the outcome is notified. "info" of `data` gains
  // "remote_status" and "agent"; `status` may have its "status" (and "message") rewritten.
  void connector_install_ack(host::Value& data, host::Value& status) const;

  // Applies on the master an agent's acknowledgement of a connector detail update: stores
  // `status` as the remote status of the connector it names and notifies it. The connector is
  // named by "name", "version" and "agent", or where one is absent by "connector_name",
  // "connector_version" and "agent_id"; all six leave `data`. A connector the master no longer
  // has is only logged. A failure to store is logged and the notification still goes out.
  void connector_update_ack(host::Value& data, const host::Value& status) const;

  // Applies on the master an agent's acknowledgement of a connector uninstall: a finished one
  // deletes the master's records of the connector, a failed one (the failed value or the
  // agent's literal "failure") is stored on the record, an uninstall in progress becoming
  // uninstall_failed in `status` itself. A connector the master no longer has is only logged;
  // every other acknowledgement is notified, a failure to apply it logged first.
  void connector_uninstall_ack(const host::Value& data, host::Value& status) const;

 private:
  const ConnectorsModule* module_;
};

}  // namespace integrations::connectors
