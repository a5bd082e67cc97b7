// connector-ops: the command line. "run FILE" checks a scenario, "--help" says how to use it.
#include "tools/scenario_input.hpp"
#include "tools/scenario_parser.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using integrations::tools::ScenarioError;

constexpr int kFailed = 1;
constexpr int kBadInput = 2;

constexpr std::string_view kHelp =
    R"(connector-ops: drive the connector-operations module on the embedded host without writing C++.

Usage:
  connector-ops run FILE   check the scenario in FILE (JSON)
  connector-ops --help     show this help

docs/scenario-format.md describes the scenario format.

Exit status: 2 for bad input (a file that is missing or not JSON, an unknown operation or
parameter, a value of the wrong kind), with one line on standard error naming the place.
)";

int usage_error(const std::string& problem) {
  std::cerr << "connector-ops: " << problem << " (see connector-ops --help)\n";
  return kBadInput;
}

int run(const std::string& path) {
  try {
    integrations::tools::parse_scenario(integrations::tools::read_json_file(path));
  } catch (const ScenarioError& error) {
    const std::string text = error.what();
    // A file error names the file already; a scenario error names its place within it.
    std::cerr << "connector-ops: " << (text.rfind(path + ": ", 0) == 0 ? "" : path + ": ") << text
              << "\n";
    return kBadInput;
  }
  std::cerr << "connector-ops: " << path
            << ": the scenario is sound, but this build cannot run scenarios yet\n";
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << kHelp;
      return 0;
    }
    if (command == "run") {
      if (argc != 3) return usage_error("run takes exactly one scenario file");
      return run(argv[2]);
    }
    if (command.empty()) return usage_error("no command given");
    return usage_error("unknown command '" + command + "'");
  } catch (const std::exception& error) {
    std::cerr << "connector-ops: unexpected failure: " << error.what() << "\n";
    return kFailed;
  }
}
