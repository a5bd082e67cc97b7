// ScriptedCommandRunner: a command runner that starts no program. Each command is answered from a
// table of argument-list prefixes: given outputs and exit status, or "cannot be started" with a
// reason (raised as CommandStartError, as a real runner would). A command no entry matches
// answers empty outputs and exit status 0. Every command it was asked to run is kept, in order.
// Thread-safe: package work runs on background threads.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace integrations::test_host {

class ScriptedCommandRunner final : public connectors::host::CommandRunner {
 public:
  // Commands whose argument list begins with `argv_prefix` answer `output`. Where several
  // prefixes match, the longest wins; giving the same prefix again replaces its answer.
  void answer(std::vector<std::string> argv_prefix, connectors::host::CommandOutput output);
  // Commands whose argument list begins with `argv_prefix` cannot be started, for `reason`.
  void refuse_start(std::vector<std::string> argv_prefix, std::string reason);

  connectors::host::CommandOutput run(const std::vector<std::string>& argv) override;

  std::vector<std::vector<std::string>> commands_run() const;

 private:
  struct Entry {
    std::vector<std::string> prefix;
    connectors::host::CommandOutput output;
    std::optional<std::string> start_failure;
  };

  void add(Entry entry);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<std::vector<std::string>> commands_run_;
};

}  // namespace integrations::test_host
