// Package commands: external programs started directly with an argument list, never through a
// command interpreter, so no argument is ever read as command text.
#pragma once

#include <string>
#include <vector>

namespace integrations::connectors::host {

struct CommandOutput {
  std::string standard_output;
  std::string error_output;
  int exit_status = 0;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv[0] (looked up on PATH) with the remaining arguments, reads both output streams
  // while it runs and waits, without a time limit, for it to end. A program that cannot be
  // started raises CommandStartError with the reason. Thread-safe.
  virtual CommandOutput run(const std::vector<std::string>& argv) = 0;
};

}  // namespace integrations::connectors::host
