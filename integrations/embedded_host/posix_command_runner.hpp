// The embedded host's package-command runner: starts a program directly with posix_spawnp (never
// through a shell), drains both output streams while it runs and waits for it to end.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"

namespace integrations::embedded_host {

// The exit status is the program's own; a program ended by a signal reports 128 plus the signal
// number, as shells do, so that it never looks like a success. Standard input is /dev/null: a
// package command must never wait for an answer on the service's own input.
class PosixCommandRunner final : public connectors::host::CommandRunner {
 public:
  connectors::host::CommandOutput run(const std::vector<std::string>& argv) override;
};

}  // namespace integrations::embedded_host
