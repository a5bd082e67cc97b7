// The connector package helpers: the package-installed test and the package removal, against
// the scripted runner and against real processes (small stand-ins for rpm and sudo under
// tests/data/package_commands, found through PATH).
#include "integrations/embedded_host/posix_command_runner.hpp"
#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
using host::CommandOutput;
using host::Value;
using integrations::connectors::ConnectorsModule;

// CONNECTOR_OPS_TEST_DATA_DIR has to be defined as a string literal by the build. The folder is
// later used as the entire PATH.
const std::string kPackageCommands = std::string(CONNECTOR_OPS_TEST_DATA_DIR) + "/package_commands";

// The hashlookup package appears solely inside the description of the splunk package. That lets a
// case show that the whole text is searched, not just the Name lines.
const char* const kListing =
    "Name        : tarvo-connector-splunk-2.1.0\n"
    "Summary     : Splunk connector\n"
    "Description : also ships tarvo-connector-hashlookup-1.0.0\n"
    "Name        : openssl-libs\n";

class PackageHelpersTest : public ModuleTest {};

// A false flag comes back as it was given: null stays null and 0 stays 0, neither turning into
// false. The type is checked for that reason, and no command may be run.
TEST_F(PackageHelpersTest, PackageTestKeepsAFalseFlagWithoutAskingThePackageDatabase) {
  for (const Value& flag : {Value(nullptr), Value(false), Value(""), Value(0)}) {
    SCOPED_TRACE(flag.dump());
    const Value result = module->get_remove_rpm(flag, "tarvo-connector-splunk-2.1.0");
    EXPECT_EQ(result, flag);
    EXPECT_EQ(result.type(), flag.type());
  }
  EXPECT_TRUE(commands->commands_run().empty());
}

TEST_F(PackageHelpersTest, PackageTestKeepsTheFlagOnlyWhileTheListingHoldsTheName) {
  struct Case {
    const char* label;
    Value flag;
    std::string rpm_name;
    std::optional<CommandOutput> listing;  // none: the query cannot be started
    Value expected;
  };
  const std::vector<Case> cases{
      {.label = "listed",
       .flag = true,
       .rpm_name = "tarvo-connector-splunk-2.1.0",
       .listing = CommandOutput{kListing, "", 0},
       .expected = true},
      {.label = "the very flag comes back",
       .flag = "yes",
       .rpm_name = "tarvo-connector-splunk-2.1.0",
       .listing = CommandOutput{kListing, "", 0},
       .expected = "yes"},
      {.label = "start of a longer name",
       .flag = true,
       .rpm_name = "tarvo-connector-splunk",
       .listing = CommandOutput{kListing, "", 0},
       .expected = true},
      {.label = "only in another package's information",
       .flag = true,
       .rpm_name = "tarvo-connector-hashlookup-1.0.0",
       .listing = CommandOutput{kListing, "", 0},
       .expected = true},
      {.label = "exit status is not examined",
       .flag = true,
       .rpm_name = "tarvo-connector-splunk-2.1.0",
       .listing = CommandOutput{kListing, "", 1},
       .expected = true},
      {.label = "other letter case",
       .flag = true,
       .rpm_name = "Tarvo-Connector-Splunk-2.1.0",
       .listing = CommandOutput{kListing, "", 0},
       .expected = false},
      {.label = "not listed",
       .flag = true,
       .rpm_name = "tarvo-connector-jira-1.0",
       .listing = CommandOutput{kListing, "", 0},
       .expected = false},
      {.label = "nothing listed",
       .flag = true,
       .rpm_name = "tarvo-connector-splunk-2.1.0",
       .listing = CommandOutput{"", "", 0},
       .expected = false},
      {.label = "query cannot start",
       .flag = true,
       .rpm_name = "tarvo-connector-splunk-2.1.0",
       .listing = std::nullopt,
       .expected = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.listing) {
      commands->answer({"rpm", "-qia"}, *c.listing);
    } else {
      commands->refuse_start({"rpm", "-qia"}, "No such file or directory");
    }
    EXPECT_EQ(module->get_remove_rpm(c.flag, c.rpm_name), c.expected);
  }
  // The query lists every package; the name is never handed to it.
  for (const auto& argv : commands->commands_run()) {
    EXPECT_EQ(argv, (std::vector<std::string>{"rpm", "-qia"}));
  }
}

// The removal builds the full package name first and then checks it, so the message quotes
// "tarvo-connector-*-1.0" and not just "*". The refusal is logged, not thrown.
TEST_F(PackageHelpersTest, PackageRemovalRefusesANameYumWouldReadAsAPattern) {
  for (const char* name : {"*", "splunk?", "spl[u]nk", "a b"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, because logged("error") is compared with exactly one message.
    calls.clear();
    module->remove_connector_rpm(name, "1.0");
    EXPECT_EQ(
        logged("error"),
        (std::vector<std::string>{
            "Error while removing the connector rpm Error :: refusing to remove "
            "'tarvo-connector-" +
            std::string(name) + "-1.0': a package name holds only letters, digits and \"._+-\""}));
  }
  EXPECT_TRUE(commands->commands_run().empty());
}

// A module whose package commands start real processes, with PATH holding only the stand-ins.
class RealPackageCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    // The value is copied into a string at once, since the pointer from getenv may no longer be
    // valid after PATH is changed.
    if (const char* path = std::getenv("PATH")) saved_path = path;
    // The random part of the name keeps test processes running side by side from sharing, and
    // deleting, one another's folder.
    empty_folder = fs::temp_directory_path() / ("no-commands-" + platform.runtime().uuid4());
    fs::create_directories(empty_folder);
    use_path(kPackageCommands);
    host::Host table = recording.host();
    // Just the command runner is replaced. The rest of the table still belongs to the recording
    // host, which is why logged() can see what this module writes.
    table.commands = &runner;
    real = std::make_unique<ConnectorsModule>(table);
  }
  // PATH belongs to the whole process, so later tests would inherit the change. A PATH that was
  // unset before is unset again, which is not the same as setting it to empty text.
  void TearDown() override {
    fs::remove_all(empty_folder);
    if (saved_path) {
      ::setenv("PATH", saved_path->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  static void use_path(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  std::optional<std::string> saved_path;
  fs::path empty_folder;  // a PATH in which no command is found
  integrations::embedded_host::PosixCommandRunner runner;
  // Declared after runner, so it is destroyed first and does not outlive the runner its table
  // points to.
  std::unique_ptr<ConnectorsModule> real;
};

TEST_F(RealPackageCommandsTest, PackageTestSearchesTheRealListing) {
  EXPECT_EQ(real->get_remove_rpm(true, "tarvo-connector-virustotal-3.0.1"), true);
  EXPECT_EQ(real->get_remove_rpm(true, "tarvo-connector-hashlookup"), true);
  EXPECT_EQ(real->get_remove_rpm(true, "tarvo-connector-jira-1.0"), false);
  // The name was found a moment ago. With no rpm on the PATH the same question now gives false.
  use_path(empty_folder.string());
  EXPECT_EQ(real->get_remove_rpm(true, "tarvo-connector-virustotal-3.0.1"), false);
}

TEST_F(RealPackageCommandsTest, PackageRemovalLogsWhatTheCommandWrote) {
  struct Case {
    std::string name;
    std::string version;
    std::vector<std::string> info;
    std::vector<std::string> errors;
  };
  // What is logged follows from what the command wrote: standard output alone gives an info line,
  // error output gives an error line and no info line, and silence gives no line at all. The
  // bracketed text shows the arguments sudo receives one by one. With an empty version the package
  // name also loses its last hyphen, though the message keeps the bare "v".
  const std::vector<Case> cases{
      {"splunk",
       "2.1.0",
       {"Connector splunk v2.1.0 rpm removed successfully OUTPUT :: "
        "[/bin/yum][remove][tarvo-connector-splunk-2.1.0][-y] Removed\n"},
       {}},
      // Without a version the package is the one the package test looks for.
      {"splunk",
       "",
       {"Connector splunk v rpm removed successfully OUTPUT :: "
        "[/bin/yum][remove][tarvo-connector-splunk][-y] Removed\n"},
       {}},
      {"yum-fails",
       "1.0",
       {},
       {"Error while removing the connector rpm Error :: "
        "[/bin/yum][remove][tarvo-connector-yum-fails-1.0][-y] No match for argument\n"}},
      // Any error output is a failure, even next to standard output.
      {"yum-warns",
       "1.0",
       {},
       {"Error while removing the connector rpm Error :: warning: cache is stale\n"}},
      {"yum-quiet", "1.0", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.version);
    // Info and error lines are compared as whole lists, so lines from the previous case have to go
    // first.
    calls.clear();
    real->remove_connector_rpm(c.name, c.version);
    EXPECT_EQ(logged("info"), c.info);
    EXPECT_EQ(logged("error"), c.errors);
  }
}

TEST_F(RealPackageCommandsTest, PackageRemovalLogsWhySudoCouldNotStart) {
  // The command started is sudo, found through PATH; yum is merely an argument with a full path.
  // An empty PATH therefore stops the removal at sudo, and the failure is logged instead of
  // thrown.
  use_path(empty_folder.string());
  real->remove_connector_rpm("splunk", "2.1.0");
  EXPECT_EQ(logged("error"), (std::vector<std::string>{
                                 "Error while removing the connector rpm Error :: cannot start "
                                 "'sudo': No such file or directory"}));
  EXPECT_TRUE(logged("info").empty());
}

}  // namespace
