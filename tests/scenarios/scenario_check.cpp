// scenario_check: the program behind the scenario tests. It runs connector-ops as a user would
// and checks what came out:
//   scenario_check transcript PROGRAM SCENARIO EXPECTED
//     "PROGRAM run SCENARIO" exits 0, twice with byte-identical output, and the transcript equals
//     the expected one (key order included); otherwise the first differing place is printed.
//     With CONNECTOR_OPS_UPDATE_TRANSCRIPTS=1 in the environment, a transcript that differs is
//     written over EXPECTED instead (the runs must still succeed and agree), so that a deliberate
//     change is one run and one diff to review.
//   scenario_check refusal PROGRAM SCENARIO PROBLEM
//     "PROGRAM run SCENARIO" exits 2, prints nothing on standard output and one line on standard
//     error: "connector-ops: SCENARIO: PROBLEM".
// Built as its own program by tests/scenarios/CMakeLists.txt, which defines
// CONNECTOR_OPS_SCENARIO_CHECK_MAIN; in the unit-test program this file adds nothing.
#ifdef CONNECTOR_OPS_SCENARIO_CHECK_MAIN

#include "integrations/embedded_host/posix_command_runner.hpp"
#include "tests/scenarios/json_difference.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using integrations::connectors::host::CommandOutput;
using integrations::scenario_tests::Value;

CommandOutput run_program(const std::string& program, const std::string& scenario) {
  integrations::embedded_host::PosixCommandRunner runner;
  return runner.run({program, "run", scenario});
}

int fail(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

bool updating_transcripts() {
  const char* setting = std::getenv("CONNECTOR_OPS_UPDATE_TRANSCRIPTS");
  return setting != nullptr && std::string(setting) == "1";
}

int rewrite(const std::string& expected_path, const std::string& transcript) {
  std::ofstream file(expected_path, std::ios::binary | std::ios::trunc);
  file << transcript;
  file.close();
  if (!file) return fail("cannot write the expected transcript " + expected_path);
  std::cout << "rewrote " << expected_path << "\n";
  return 0;
}

int check_transcript(const std::string& program, const std::string& scenario,
                     const std::string& expected_path) {
  const auto first = run_program(program, scenario);
  if (first.exit_status != 0) {
    return fail("connector-ops exited with " + std::to_string(first.exit_status) + ": " +
                first.error_output);
  }
  const auto second = run_program(program, scenario);
  if (second.standard_output != first.standard_output) {
    return fail("two runs of the same scenario gave different transcripts");
  }
  Value actual;
  try {
    actual = Value::parse(first.standard_output);
  } catch (const std::exception& error) {
    return fail("the transcript is not JSON: " + std::string(error.what()));
  }
  std::ifstream file(expected_path);
  std::stringstream text;
  if (file) text << file.rdbuf();
  std::optional<std::string> difference;
  try {
    if (!file) throw std::runtime_error("cannot read the expected transcript " + expected_path);
    Value expected;
    try {
      expected = Value::parse(text.str());
    } catch (const std::exception& error) {
      throw std::runtime_error("the expected transcript is not JSON: " + std::string(error.what()));
    }
    difference = integrations::scenario_tests::first_difference(expected, actual);
  } catch (const std::exception& error) {
    // An expected transcript that is missing or not JSON is written whole in update mode.
    if (!updating_transcripts()) return fail(error.what());
    return rewrite(expected_path, first.standard_output);
  }
  if (!difference) return 0;
  // Only a transcript that differs is rewritten: one that agrees keeps its bytes.
  if (updating_transcripts()) return rewrite(expected_path, first.standard_output);
  return fail("the transcript differs from " + expected_path + "\n  " + *difference +
              "\n  (if the change is meant, CONNECTOR_OPS_UPDATE_TRANSCRIPTS=1 rewrites it)");
}

int check_refusal(const std::string& program, const std::string& scenario,
                  const std::string& problem) {
  const auto output = run_program(program, scenario);
  const std::string expected = "connector-ops: " + scenario + ": " + problem + "\n";
  if (output.exit_status != 2) {
    return fail("expected exit status 2, got " + std::to_string(output.exit_status));
  }
  if (!output.standard_output.empty()) {
    return fail("expected nothing on standard output, got: " + output.standard_output);
  }
  if (output.error_output != expected) {
    return fail("expected on standard error:\n  " + expected + "got:\n  " + output.error_output);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "transcript") {
      return check_transcript(args[1], args[2], args[3]);
    }
    if (args.size() == 4 && args[0] == "refusal") return check_refusal(args[1], args[2], args[3]);
  } catch (const std::exception& error) {
    return fail(std::string("scenario_check: ") + error.what());
  }
  return fail(
      "usage: scenario_check transcript PROGRAM SCENARIO EXPECTED\n"
      "       scenario_check refusal PROGRAM SCENARIO PROBLEM");
}

#endif  // CONNECTOR_OPS_SCENARIO_CHECK_MAIN
