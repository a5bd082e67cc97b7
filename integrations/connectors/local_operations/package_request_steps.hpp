// Steps that the connector install and the package removal request on this node share: reading
// the request's package and agent, finding the connector it names, refusing a request that names
// no package, and saving the request's details onto the connector record.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host_access.hpp"
#include "integrations/connectors/module.hpp"

#include <optional>
#include <string>
#include <utility>

namespace integrations::connectors::package_request_steps {

// Takes `key` out of the request mapping: its value, or `fallback` when it has none.
inline Value take_entry(Value& mapping, const std::string& key, Value fallback) {
  Value taken = host::entry_or(mapping, key, std::move(fallback));
  mapping.erase(key);
  return taken;
}

// The request's "agent", or this node's own agent as the setting names it now.
inline Value requested_agent(const host::Host& platform, const Value& data) {
  if (data.contains("agent")) return data["agent"];
  return setting(platform, "SELF_ID");
}

// The first connector of this name, version and agent, or nullopt.
inline std::optional<host::Connector> first_connector(const host::Host& platform, const Value& name,
                                                      const Value& version, const Value& agent) {
  auto matching = platform.records->connectors_matching(name, version, agent);
  if (matching.empty()) return std::nullopt;
  return std::move(matching.front());
}

// A request refused before any record is read (one that names no package, or whose connector
// folder cannot be had): there is no record to report from, so the master hears of the failure
// through the request's own name, version and agent before the caller is refused.
inline host::Response refusal_without_package(const ConnectorsModule& module,
                                              const std::string& command, const Value& name,
                                              const Value& version, const Value& agent,
                                              const std::string& message) {
  module.brodacast_connector_operation_message(nullptr, command, "failed", name, version, agent,
                                               message);
  return refusal(message);
}

// Saves the request data onto the connector record (a new one when there is none) through the
// detail serializer, and returns the saved record.
inline host::Connector save_connector_details(const host::Host& platform,
                                              std::optional<host::Connector>& connector,
                                              const Value& data) {
  auto serializer = platform.serializers->connector_detail(connector ? &*connector : nullptr, data,
                                                           /*partial=*/true);
  serializer->is_valid(/*raise_exception=*/true);
  return serializer->save();
}

}  // namespace integrations::connectors::package_request_steps
