// What the exercises send and check, shared by the local and the master's exercises: the
// measured configuration mapping and its stored text, and the check of an operation's answer.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/value.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace bench {

inline constexpr const char* kClearPassword = "bench-secret";
inline constexpr const char* kMaskedPassword = "******";

// The key an exercise keeps for a run that created nothing (yet): each run has its own slot, so
// that runs on several threads need no lock of their own.
inline constexpr std::int64_t kNotCreated = 0;

// Raises, with the answer's body, when `answer` is not of HTTP `status`.
inline void expect_status(const integrations::connectors::host::Response& answer, int status,
                          const char* operation) {
  if (answer.status == status) return;
  throw std::runtime_error(fmt::format("{} answered HTTP {} where {} was expected: {}", operation,
                                       answer.status, status,
                                       answer.body ? answer.body->dump() : "no body"));
}

// A configuration mapping of the filled schema, its password as given.
inline integrations::connectors::host::Value measured_config(const char* host_name,
                                                             const char* password) {
  integrations::connectors::host::Value config = integrations::connectors::host::Value::object();
  config["host"] = host_name;
  config["port"] = 443;
  config["password"] = password;
  return config;
}

// The configuration text the store writes for measured_config(host_name, ...), sealed.
inline std::string stored_config(const char* host_name, const std::string& sealed) {
  return fmt::format(R"({{"host":"{}","port":443,"password":"{}"}})", host_name, sealed);
}

}  // namespace bench
