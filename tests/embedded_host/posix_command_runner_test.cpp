// The package-command runner against real processes: argument lists passed verbatim, both
// streams captured, exit and signal statuses, and programs that cannot be started.
#include "integrations/embedded_host/posix_command_runner.hpp"
#include "integrations/connectors/host/errors.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

namespace {

using integrations::connectors::host::CommandStartError;
using integrations::embedded_host::PosixCommandRunner;

const std::string kCommands = std::string(CONNECTOR_OPS_TEST_DATA_DIR) + "/commands/";

struct RunCase {
  std::vector<std::string> argv;
  std::string standard_output;
  std::string error_output;
  int exit_status;
};

TEST(PosixCommandRunner, CapturesEachStreamAndTheExitStatus) {
  const std::vector<RunCase> cases{
      {{kCommands + "emit.sh", "hello", "", "0"}, "hello", "", 0},
      {{kCommands + "emit.sh", "", "boom", "3"}, "", "boom", 3},
      {{kCommands + "emit.sh", "both", "streams", "0"}, "both", "streams", 0},
      // No shell reads the arguments: substitutions, globs and separators arrive as written.
      {{kCommands + "emit.sh", "$(touch x); * | `id`", "", "0"}, "$(touch x); * | `id`", "", 0},
      // Looked up on PATH; standard input is empty, so a program reading it ends at once.
      {{"sh", kCommands + "emit.sh", "via path", "", "0"}, "via path", "", 0},
      {{"cat"}, "", "", 0},
      {{kCommands + "killed.sh"}, "", "", 128 + 15},
  };
  PosixCommandRunner runner;
  for (const auto& c : cases) {
    const auto output = runner.run(c.argv);
    EXPECT_EQ(output.standard_output, c.standard_output) << c.argv.back();
    EXPECT_EQ(output.error_output, c.error_output) << c.argv.back();
    EXPECT_EQ(output.exit_status, c.exit_status) << c.argv.back();
  }
}

TEST(PosixCommandRunner, ReadsLargeOutputOnBothStreamsWithoutStalling) {
  PosixCommandRunner runner;
  const auto output = runner.run({kCommands + "flood.sh"});
  EXPECT_EQ(output.standard_output.size(), 1048576u);
  EXPECT_EQ(output.error_output.size(), 2u * 1048576u);
  EXPECT_EQ(output.standard_output.substr(0, 12), "output-line\n");
  EXPECT_EQ(output.error_output.substr(0, 11), "error-line\n");
  EXPECT_EQ(output.exit_status, 0);
}

TEST(PosixCommandRunner, CommandsGetTheDefaultBrokenPipeSignalWhenTheHostIgnoresIt) {
  // Servers ignore SIGPIPE; a child that inherited that would report every closed pipeline on its
  // error output ("yes: standard output: Broken pipe") and look failed.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  PosixCommandRunner runner;
  const auto output = runner.run({kCommands + "flood.sh"});
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(output.error_output.size(), 2u * 1048576u);
  EXPECT_EQ(output.exit_status, 0);
}

TEST(PosixCommandRunner, RaisesTheReasonWhenAProgramCannotStart) {
  struct StartCase {
    std::vector<std::string> argv;
    std::string text;
  };
  const std::vector<StartCase> cases{
      {.argv = {"no-such-program-for-the-runner"},
       .text = "cannot start 'no-such-program-for-the-runner': No such file or directory"},
      {.argv = {kCommands + "missing.sh", "x"},
       .text = "cannot start '" + kCommands + "missing.sh': No such file or directory"},
      {.argv = {kCommands}, .text = "cannot start '" + kCommands + "': Permission denied"},
      {.argv = {}, .text = "cannot start '': no program was named"},
      {.argv = {"echo", std::string("a\0b", 3)},
       .text = "cannot start 'echo': an argument holds a NUL character"},
  };
  PosixCommandRunner runner;
  for (const auto& c : cases) {
    try {
      runner.run(c.argv);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const CommandStartError& error) {
      EXPECT_EQ(std::string(error.what()), c.text);
    }
  }
}

}  // namespace
