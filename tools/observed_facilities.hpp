// Two thin wrappers that let the transcript say what background work and package commands did.
// - ObservedThreads hands each start on to the wrapped threads facility and notes which stretch
//   of the call log the work filled when it ran, so the transcript can show a thread's events
//   under its start. It expects to sit directly below the recording host, which logs the start
//   just before handing it on.
// - ObservedCommands hands each command on and keeps what it answered, in order.
// - ObservedConnectorCode hands each hook call on to the scenario's connector code and notes the
//   call-log entry of a hook that raised, with the error; it too sits directly below the
//   recording host, which logs the hook call just before handing it on.
// Thread-safe.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/connector_code.hpp"
#include "integrations/connectors/host/threads.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/test_host/call_log.hpp"

#include <cstddef>
#include <map>
#include <memory>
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

class ObservedCommands final : public connectors::host::CommandRunner {
 public:
  explicit ObservedCommands(std::shared_ptr<connectors::host::CommandRunner> inner);

  connectors::host::CommandOutput run(const std::vector<std::string>& argv) override;

  // One entry per command, in order: {"stdout", "stderr", "exit_status"} or {"cannot_start"}.
  std::vector<Value> outcomes() const;

 private:
  std::shared_ptr<connectors::host::CommandRunner> inner_;
  mutable std::mutex mutex_;
  std::vector<Value> outcomes_;
};

// The call-log entries whose host call raised, with the error's type name and text.
class RaisedCalls {
 public:
  void note(std::size_t entry, std::string type, std::string text);
  std::map<std::size_t, std::pair<std::string, std::string>> all() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::size_t, std::pair<std::string, std::string>> raised_;
};

class ObservedConnectorCode final : public connectors::host::ConnectorCode {
 public:
  ObservedConnectorCode(std::shared_ptr<connectors::host::ConnectorCode> inner,
                        const test_host::CallLog& log, RaisedCalls& raised);

  void on_add_config(const Value& config, const Value& active) override;
  void on_update_config(const Value& old_config, const Value& new_config,
                        const Value& active) override;
  void on_delete_config(const Value& config) override;
  Value verify_health(const Value& config, const Value& active) override;

 private:
  template <typename Hook>
  auto observed(Hook hook);

  std::shared_ptr<connectors::host::ConnectorCode> inner_;
  const test_host::CallLog& log_;
  RaisedCalls& raised_;
};

}  // namespace integrations::tools
