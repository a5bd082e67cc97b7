// The nesting limit where outside input enters the module: a request's data on the master's
// remote path, and an agent's acknowledgement on the master. Both are measured before the first
// read of an entry, since every read copies.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host/value_depth.hpp"

#include <string>
#include <string_view>

namespace integrations::connectors {

// The answer's text for request data nested past the limit.
inline std::string too_deep_request_text() {
  return "The request data is nested deeper than " + std::to_string(host::max_payload_depth) +
         " levels";
}

inline bool too_deep(const host::Value& payload) {
  return host::nested_deeper_than(payload, host::max_payload_depth);
}

// Whether the acknowledgement `name` must be refused for its nesting; a refused one is logged at
// error level and must change nothing. The StatusRecord counts as part of the payload.
inline bool refused_for_nesting(const host::Host& platform, std::string_view name,
                                const host::Value& payload, const host::Value& status) {
  if (!too_deep(payload) && !too_deep(status)) return false;
  platform.logger->error(
      host::format_numbered("The {0} is not applied: its payload is nested deeper than {1} levels",
                            std::string(name), host::max_payload_depth));
  return true;
}

}  // namespace integrations::connectors
