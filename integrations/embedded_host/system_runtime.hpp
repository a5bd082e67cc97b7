// The embedded host's general facilities: libsodium's random bytes for UUIDs, the system clock
// and a stack-trace text from the C library's backtrace.
#pragma once

#include "integrations/connectors/host/runtime.hpp"

namespace integrations::embedded_host {

class SystemRuntime final : public connectors::host::Runtime {
 public:
  SystemRuntime();
  std::string uuid4() override;
  std::int64_t now_seconds() override;
  std::string stack_trace() override;
};

}  // namespace integrations::embedded_host
