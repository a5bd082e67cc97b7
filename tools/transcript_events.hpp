// Turning the recording host's call log into the events of a transcript: the host calls that
// have an effect outside the module or show what the platform and the connector code were asked
// (bus messages, audit events, log lines, REST requests, commands, threads, hooks, forwarding,
// folder and annotation removal, the install-or-remove routine), each with its arguments by
// name, in call order. Work a thread did is shown under that thread's start. A request shows
// its result and a command its output (or, when it could not start, why not). An event whose
// call raised (an injected fault, or an error the scenario scripted for it) carries "raised"; a
// faulted call that is no event of its own shows as a "fault" event, so every fault that fired
// can be seen where it fired.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "integrations/test_host/call_log.hpp"
#include "tools/observed_threads.hpp"
#include "tools/scenario.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace integrations::tools {

// A fault as planned in the call log: the `occurrence`-th call named `call` of the whole run.
struct PlannedFault {
  std::string call;
  int occurrence = 1;
  ScriptedError error;
};

struct EventSources {
  std::vector<test_host::RecordedCall> log;  // each call with its outcome
  std::vector<ThreadRun> runs;
  std::vector<PlannedFault> faults;
  Value appliance_key = nullptr;  // shown as "<APPLIANCE_PUBLIC_KEY>" wherever it is passed
};

class EventWriter {
 public:
  explicit EventWriter(EventSources sources);

  // The events of the log entries [begin, end) that no thread's work logged.
  Value events(std::size_t begin, std::size_t end) const;

 private:
  static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);

  Value events_of(std::size_t begin, std::size_t end, std::size_t owner) const;
  Value event(std::size_t entry) const;

  EventSources sources_;
  std::vector<std::size_t> owner_;                   // per entry: the run that logged it, or kNoRun
  std::map<std::size_t, std::size_t> run_of_start_;  // start entry -> run
  std::map<std::size_t, ScriptedError> raised_;      // entry -> the error it raised
  std::map<std::size_t, Value> outcome_;  // entry -> what the command or request answered
};

}  // namespace integrations::tools
