// Steps that several acknowledgement handlers on the master share: reading the state an agent
// reports in an acknowledgement's StatusRecord, reading the caller's payload in place, and storing
// the remote status of the master's connector.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/internal/host_access.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace integrations::connectors::acknowledgement_steps {

using host::Value;

// The "status" entry of a StatusRecord, none when it has none. A StatusRecord that is not a
// mapping raises, as any read of an entry would.
inline Value reported_state(const Value& status) { return host::entry_or(status, "status"); }

// Whether the StatusRecord reports the REMOTE_STATUS state under `key` ("finished", "failed").
inline bool reports(const host::Host& platform, const Value& status, const std::string& key) {
  return reported_state(status) == remote_status_value(platform, key);
}

// Like `reports`, for a decision that must not fail on a StatusRecord of another shape: anything
// but a mapping reports no state.
inline bool reports_quietly(const host::Host& platform, const Value& status,
                            const std::string& key) {
  return status.is_object() && reports(platform, status, key);
}

namespace detail {
inline void require_mapping(const host::Value& mapping, const std::string& key) {
  if (!mapping.is_object()) {
    throw std::invalid_argument("cannot read entry '" + key + "' of a value of type " +
                                std::string(mapping.type_name()));
  }
}
}  // namespace detail

// The entry `key` of the caller's mapping itself (not a copy), or null when the mapping lacks it.
// A value that is not a mapping fails as any read of an entry does.
inline host::Value* find_entry(host::Value& mapping, const std::string& key) {
  detail::require_mapping(mapping, key);
  auto found = mapping.find(key);
  return found == mapping.end() ? nullptr : &*found;
}

// Takes `key` out of the caller's mapping: its value, or nullopt when the mapping lacked it.
inline std::optional<host::Value> take_entry(host::Value& mapping, const std::string& key) {
  detail::require_mapping(mapping, key);
  auto found = mapping.find(key);
  if (found == mapping.end()) return std::nullopt;
  host::Value taken = std::move(*found);
  mapping.erase(key);
  return taken;
}

// Stores `status` as the remote status of the master's connector, and nothing else of it. Raises
// Connector::DoesNotExist when the record was deleted since it was read, which then stays deleted.
inline void store_remote_status(const host::Host& platform, host::Connector& connector,
                                const host::Value& status) {
  connector.remote_status = status;
  platform.records->update_connector_remote_status(connector.id, status);
}

}  // namespace integrations::connectors::acknowledgement_steps
