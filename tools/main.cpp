// connector-ops: the command line. "run FILE" prints a scenario's transcript, "demo" walks
// through the bundled demonstration, "--help" says how to use it.
#include "tools/demo_account.hpp"
#include "tools/demo_scenario.hpp"
#include "tools/scenario_input.hpp"
#include "tools/scenario_parser.hpp"
#include "tools/scenario_runner.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using integrations::tools::ScenarioError;

// These values become the process's exit status, and kHelp below states them in words, so a change
// to one has to be made in both places.
constexpr int kRan = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

constexpr std::string_view kHelp =
    R"(connector-ops: drive the connector-operations module on the embedded host without writing C++.

Usage:
  connector-ops run FILE   run the scenario in FILE (JSON) and print its transcript (JSON)
                           on standard output
  connector-ops demo       run the bundled demonstration and print a readable account of it
  connector-ops --help     show this help

A scenario gives the settings, the records to start from, how the connector code and the
platform behave, faults to inject, fixed UUIDs and clock readings, and the calls to make. The
transcript gives, for each call, its answer, its request data as the call left it and every host
event it caused (bus messages, audit events, log lines, REST requests, commands, threads and
what they did), then the records as stored. A scenario may declare several nodes, a master and
its agents: each call then names its node, the messages it leads to are delivered after it, and
the transcript shows each delivery with what every node did. docs/scenario-format.md describes
both formats.

The scenario runs on the embedded host in memory; package commands, REST answers, connector
folders, UUIDs and the clock are the scenario's own, so nothing on this machine is touched and
the same scenario always gives the same transcript.

Exit status: 0 when the scenario ran, whatever the module answered; 2 for bad input (a file
that is missing or not JSON, an unknown operation or parameter, a value of the wrong kind), with
one line on standard error naming the place; 1 for an unexpected failure.
)";

// Prints the problem with a pointer to the help and returns the bad-input status, so that main can
// report and leave in one return statement. It serves mistakes in the command line itself; run
// words its own messages, which name the file instead.
int usage_error(const std::string& problem) {
  std::cerr << "connector-ops: " << problem << " (see connector-ops --help)\n";
  return kBadInput;
}

// Works in two guarded stages, first reading and parsing, then running. Both turn a ScenarioError
// into status 2, while other exceptions pass through to main. The scenario is declared outside the
// first try because the second stage needs it.
int run(const std::string& path) {
  integrations::tools::Scenario scenario;
  try {
    const auto document = integrations::tools::read_json_file(path);
    scenario = integrations::tools::parse_scenario(document);
  } catch (const ScenarioError& error) {
    // Finding the prefix at position 0 means the text already starts with the path. For the path
    // a.json, a text starting "a.json: " is printed as it is, and another text gets "a.json: " put
    // in front.
    const std::string text = error.what();
    // A file error names the file already; a scenario error names its place within it.
    std::cerr << "connector-ops: " << (text.rfind(path + ": ", 0) == 0 ? "" : path + ": ") << text
              << "\n";
    return kBadInput;
  }
  try {
    // The whole transcript is built and turned into text before the first byte is written, so a
    // run that throws leaves standard output empty.
    std::cout << integrations::tools::run_scenario(scenario).dump(2) << "\n";
  } catch (const ScenarioError& error) {
    std::cerr << "connector-ops: " << path << ": " << error.what() << "\n";
    return kBadInput;
  }
  return kRan;
}

// Catches nothing itself: the scenario is bundled, so an exception here is not the user's bad
// input and main reports it as an unexpected failure with status 1.
int demo() {
  const auto document =
      integrations::connectors::host::Value::parse(integrations::tools::demo_scenario_text());
  const auto scenario = integrations::tools::parse_scenario(document);
  const auto transcript = integrations::tools::run_scenario(scenario);
  integrations::tools::write_demo_account(std::cout, scenario, transcript);
  return kRan;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Without arguments the command becomes the empty string, which matches no command and ends at
    // the "no command given" message below.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
      if (argc > 2) return usage_error("--help takes no arguments");
      std::cout << kHelp;
      return kRan;
    }
    if (command == "run") {
      // argc counts the program name and "run" too, so 3 means exactly one file; both a missing
      // file and an extra argument are refused.
      if (argc != 3) return usage_error("run takes exactly one scenario file");
      return run(argv[2]);
    }
    if (command == "demo") {
      if (argc > 2) return usage_error("demo takes no arguments");
      return demo();
    }
    if (command.empty()) return usage_error("no command given");
    return usage_error("unknown command '" + command + "'");
  } catch (const std::exception& error) {
    std::cerr << "connector-ops: unexpected failure: " << error.what() << "\n";
    return kFailed;
  }
}
