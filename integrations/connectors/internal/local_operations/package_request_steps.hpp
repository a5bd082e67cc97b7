// Steps that the connector install and the package removal request on this node share: reading
// the request's package and agent, finding the connector it names, refusing a request that names
// no package, saving the request's details onto the connector record, and ending package work
// that could not start or failed before it reported.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/module.hpp"

#include <cstdint>
#include <exception>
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

// The plain status of a connector whose package work failed, as the install routine writes it.
inline constexpr const char* kFailedPackageStatus = "Failed";

// Ends an install or a removal ("install", "remove") whose background work could not start or
// failed before it reported: the record goes to the failed status and the master hears of it,
// rather than the record staying in progress for ever with the master waiting. Each step is tried
// on its own, so a failing store still lets the acknowledgement go out; a failure is logged with
// the caller's `failure_line` ("... Error :: {0}"), and nothing escapes.
inline void end_failed_package_work(const ConnectorsModule& module, std::int64_t connector_id,
                                    const std::string& command, const char* failure_line,
                                    const std::string& text) {
  const host::Host& platform = module.host();
  try {
    auto found = platform.records->connectors_with_id(connector_id);
    if (!found.empty()) {
      Value failed = {{"status", kFailedPackageStatus}, {"install_result", {{"message", text}}}};
      auto serializer = platform.serializers->connector_detail(&found.front(), std::move(failed),
                                                               /*partial=*/true);
      serializer->is_valid(/*raise_exception=*/true);
      serializer->save();
    }
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(failure_line, error.what()));
  }
  try {
    module.brodacast_connector_operation_message(connector_id, command, "failed", nullptr, nullptr,
                                                 nullptr, text);
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(failure_line, error.what()));
  }
}

}  // namespace integrations::connectors::package_request_steps
