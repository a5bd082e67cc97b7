// Fixed UUIDs and clock readings.
#include "integrations/test_host/scripted_runtime.hpp"

#include <fmt/format.h>

namespace integrations::test_host {

// Hands out the fixed UUIDs and clock readings one at a time, each list with its own position,
// under one mutex. An empty clock gets the default reading here, since now_seconds() relies on
// there being a last element.
ScriptedRuntime::ScriptedRuntime(std::vector<std::string> uuids, std::vector<std::int64_t> clock)
    : uuids_(std::move(uuids)), clock_(std::move(clock)) {
  if (clock_.empty()) clock_.push_back(kDefaultClock);
}

std::string ScriptedRuntime::uuid4() {
  std::lock_guard lock(mutex_);
  if (next_uuid_ < uuids_.size()) return uuids_[next_uuid_++];
  return fmt::format("00000000-0000-4000-8000-{:012x}", ++generated_);
}

std::int64_t ScriptedRuntime::now_seconds() {
  std::lock_guard lock(mutex_);
  // With two readings the index runs 0, 1, 1 and so on.
  const auto reading = clock_[std::min(next_reading_, clock_.size() - 1)];
  ++next_reading_;
  return reading;
}

std::string ScriptedRuntime::stack_trace() { return "(stack trace)"; }

}  // namespace integrations::test_host
