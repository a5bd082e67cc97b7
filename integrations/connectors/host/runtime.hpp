// General facilities: random UUIDs, the clock and the text of the current stack trace.
#pragma once

#include <cstdint>
#include <string>

namespace integrations::connectors::host {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // A random version-4 UUID in canonical form: 36 lower-case characters, groups 8-4-4-4-12.
  virtual std::string uuid4() = 0;
  // The current time in whole seconds since the epoch.
  virtual std::int64_t now_seconds() = 0;
  // The text of the current stack trace (for an error being handled: where it is handled).
  virtual std::string stack_trace() = 0;
};

}  // namespace integrations::connectors::host
