// A stand-in for the general facilities: the UUIDs and clock readings a test or a scenario
// fixes, so that every run of it gives the same results. Thread-safe.
#pragma once

#include "integrations/connectors/host/runtime.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace integrations::test_host {

class ScriptedRuntime final : public connectors::host::Runtime {
 public:
  // The reading when none is fixed: 2023-11-14 22:13:20 UTC.
  static constexpr std::int64_t kDefaultClock = 1700000000;

  ScriptedRuntime(std::vector<std::string> uuids, std::vector<std::int64_t> clock);

  // The given UUIDs in order; after them "00000000-0000-4000-8000-000000000001", ...002, ...
  std::string uuid4() override;
  // The given readings in order; after them the last one again.
  std::int64_t now_seconds() override;
  // A fixed text: a real trace would differ from build to build.
  std::string stack_trace() override;

 private:
  std::mutex mutex_;
  std::vector<std::string> uuids_;
  std::vector<std::int64_t> clock_;
  std::size_t next_uuid_ = 0;
  std::size_t next_reading_ = 0;
  std::uint64_t generated_ = 0;
};

}  // namespace integrations::test_host
