// SelfOperations: the operations carried out on this node itself. An object holds nothing but a
// reference to the loaded module; any two objects behave alike.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/local_operations/detail_delete_options.hpp"

#include <optional>

namespace integrations::connectors {

class ConnectorsModule;

class SelfOperations {
 public:
  explicit SelfOperations(const ConnectorsModule& module) : module_(&module) {}

  const ConnectorsModule& module() const { return *module_; }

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

 private:
  const ConnectorsModule* module_;
};

}  // namespace integrations::connectors
