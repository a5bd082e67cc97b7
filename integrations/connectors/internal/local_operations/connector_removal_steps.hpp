// The steps of a connector deletion that act on the node and the platform around the record:
// the connector folder, the playbook collections, the annotations, the cluster command and the
// background package removal. Which failures each step absorbs is part of its contract.
#pragma once

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/local_operations/connector_hook_configurations.hpp"
#include "integrations/connectors/module.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

// Removes the connector's folder `path` with everything below it; a missing folder is only
// logged. Absorbs nothing.
inline void remove_connector_folder(const host::Host& platform, const host::Connector& connector,
                                    const std::string& path) {
  if (platform.files->exists(path)) {
    platform.files->remove_tree(path);
  } else {
    platform.logger->warn(host::format_percent("Connector %s folder is not found", connector.name));
  }
}

// Runs the connector code's delete hook with the connector's decrypted configurations. A failure
// is logged and absorbed: the deletion goes on without the hook.
inline void run_delete_hook(const host::Host& platform, const host::Connector& connector) {
  try {
    const Value configurations = hook_configurations(platform, connector);
    platform.utils->on_connector_delete(connector.name, connector.version, configurations);
  } catch (const std::exception& error) {
    platform.logger->exception(host::format_percent("Error : %s", error.what()));
  }
}

// DELETEs every collection's "@id", then every collection's "image" that is set. The first
// failure ends the whole step; it is logged and absorbed.
inline void remove_playbook_collections(const host::Host& platform,
                                        const host::Connector& connector) {
  try {
    const Value& collections = connector.playbook_collections;
    if (!collections.is_array()) {
      throw std::invalid_argument("the playbook collections are not a list but " +
                                  std::string(collections.type_name()));
    }
    for (const Value& collection : collections) {
      const Value target = host::entry_or(collection, "@id");
      platform.rest->make_request(target, "DELETE", setting(platform, "APPLIANCE_PUBLIC_KEY"));
    }
    for (const Value& collection : collections) {
      const Value image = host::entry_or(collection, "image");
      if (!host::truthy(image)) continue;
      platform.rest->make_request(image, "DELETE", setting(platform, "APPLIANCE_PUBLIC_KEY"));
    }
  } catch (const std::exception& error) {
    platform.logger->warn(host::format_percent(
        "Error while deleting associated Playbook Collection : %s", error.what()));
  }
}

// Removes the connector from the annotations of its first operation. A failure, and a connector
// that no operation refers to, is logged and absorbed.
inline void remove_from_annotations(const host::Host& platform, const host::Connector& connector) {
  try {
    const auto operation = platform.records->first_operation_of_connector(connector.id);
    if (!operation) throw std::runtime_error("no operation refers to the connector");
    platform.annotations->remove_connector_from_annotation(connector.id, operation->operation);
  } catch (const std::exception& error) {
    platform.logger->warn(host::format_percent(
        "Error while removing connector %s from annotation(s): %s", connector.name, error.what()));
  }
}

// Tells the other cluster nodes to remove the connector too. Any failure, of the request or of
// logging its result, becomes one ConnectorError that names what could not be done.
inline void publish_cluster_command(const host::Host& platform, const Value& cluster_command) {
  try {
    Value body = Value::object();
    body["commandId"] = "connector-remove";
    body["command"] = cluster_command;
    const Value result = platform.rest->make_request("/api/auth/clustercommand/", "POST", body);
    platform.logger->info(
        host::format_percent("result for publish of connector command: %s", result));
  } catch (const std::exception&) {
    throw host::ConnectorError("Failed to publish connector delete to cluster");
  }
}

// Starts removing the connector's package on a background thread that is never joined.
inline void start_package_removal(const ConnectorsModule& module,
                                  const host::Connector& connector) {
  const ConnectorsModule* owner = &module;
  module.host().threads->start("connector-rpm-remove",
                               [owner, name = connector.name, version = connector.version] {
                                 owner->remove_connector_rpm(name, version);
                               });
}

}  // namespace integrations::connectors
