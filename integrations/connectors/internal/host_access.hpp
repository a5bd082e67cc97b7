// Reading the host's settings and constants at the moment an operation uses them, and the body
// and answer of a refusal.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <string>
#include <string_view>

namespace integrations::connectors {

using host::Value;

inline Value setting(const host::Host& platform, std::string_view name) {
  return platform.settings->get(name);
}

inline Value constant(const host::Host& platform, std::string_view name) {
  return platform.constants->get(name);
}

// An action, acknowledgement or error-text constant, which must be text.
inline std::string constant_text(const host::Host& platform, std::string_view name) {
  return constant(platform, name).get<std::string>();
}

// REMOTE_STATUS[key]; a key the mapping lacks raises MissingNameError.
inline Value remote_status_value(const host::Host& platform, const std::string& key) {
  const Value states = constant(platform, "REMOTE_STATUS");
  auto found = states.find(key);
  if (found == states.end()) {
    throw host::MissingNameError("REMOTE_STATUS has no state '" + key + "'");
  }
  return *found;
}

// REMOTE_STATUS.get(key): none when the mapping lacks the key.
inline Value remote_status_or_none(const host::Host& platform, const std::string& key) {
  return host::entry_or(constant(platform, "REMOTE_STATUS"), key);
}

// {"message": text}, the body of every refusal.
inline Value message_body(const std::string& text) {
  Value body = Value::object();
  body["message"] = text;
  return body;
}

// HTTP 400 with the refusal's body.
inline host::Response refusal(const std::string& text) {
  return host::Response(message_body(text), host::status::HTTP_400_BAD_REQUEST);
}

}  // namespace integrations::connectors
