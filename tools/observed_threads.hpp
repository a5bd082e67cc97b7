// ObservedThreads: hands each start on to the wrapped threads facility and notes which stretch
// of the call log the work filled when it ran, so the transcript can show a thread's events under
// its start. It expects to sit directly below the recording host, which logs the start just
// before handing it on. Thread-safe.
#pragma once

#include "integrations/connectors/host/threads.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/test_host/call_log.hpp"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace integrations::tools {

using connectors::host::Value;

struct ThreadRun {
  std::size_t start_entry = 0;       // the call-log entry of the start
  std::optional<std::size_t> begin;  // the first entry the work logged, once it ran
  std::optional<std::size_t> end;    // one past its last entry
};

class ObservedThreads final : public connectors::host::Threads {
 public:
  ObservedThreads(connectors::host::Threads& inner, const test_host::CallLog& log);

  void start(std::string name, std::function<void()> work) override;

  std::vector<ThreadRun> runs() const;

 private:
  void note(std::size_t run, bool beginning);

  connectors::host::Threads& inner_;
  const test_host::CallLog& log_;
  mutable std::mutex mutex_;
  std::vector<ThreadRun> runs_;
};

}  // namespace integrations::tools
