// The install-or-remove routine with a scripted command runner and an in-memory record store:
// refused package names run nothing, each command outcome moves the connector record on, and
// every outcome is reported exactly as the acknowledgement writer takes it.
#include "integrations/embedded_host/package_installer.hpp"
#include "integrations/embedded_host/embedded_connector_utils.hpp"
#include "integrations/embedded_host/embedded_constants.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_records.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "integrations/test_host/scripted_file_system.hpp"

#include "tests/support/lines_logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::EmbeddedConstants;
using integrations::embedded_host::PackageInstaller;
using integrations::embedded_host::SqliteRecordStore;
using integrations::test_host::ScriptedCommandRunner;

using integrations::test_support::LinesLogger;

// Holds the four arguments of one reporter call in their order. The defaulted comparison lets a
// test compare the whole list of reports, which also catches a missing or doubled report.
struct Report {
  Value connector_id;
  std::string command;
  std::string status;
  std::string message;
  bool operator==(const Report&) const = default;
};

// Google Test uses this operator to print reports when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << report.connector_id.dump() << " " << report.command << " " << report.status << " "
             << report.message;
}

using Argv = std::vector<std::string>;

// Runs the installer against a real SQLite store held in memory, with only the commands scripted,
// so the tests check records by reading them back and not by watching calls.
class PackageInstallerTest : public ::testing::Test {
 protected:
  PackageInstallerTest() : store_(":memory:"), installer_(store_, runner_, logger_, constants_) {
    // Tests that need a reporter that throws or looks at the store replace this one with their own
    // set_reporter call.
    installer_.set_reporter([this](const Value& id, const std::string& command,
                                   const std::string& status, const std::string& message) {
      reports_.push_back({id, command, status, message});
    });
  }

  // Each call adds a record with the same name and version, so tests tell records apart by the id
  // of the returned connector.
  host::Connector add_connector(const std::string& status) {
    host::Connector connector;
    connector.name = "mailer";
    connector.version = "1.2.0";
    connector.agent = "self-agent";
    connector.status = status;
    // Stands for metadata that was there before the install; later checks expect it to survive.
    connector.metadata = {{"ingestion_modes", Value::array()}};
    store_.save_connector(connector);
    return connector;
  }

  host::Configuration add_configuration(std::int64_t connector_id, const std::string& config_id) {
    host::Configuration configuration;
    configuration.config_id = config_id;
    configuration.connector = connector_id;
    store_.save_configuration(configuration);
    return configuration;
  }

  // Reads the record afresh, because the connector object a test holds does not show what the
  // installer saved later.
  host::Connector stored(std::int64_t id) { return store_.get_connector_by_id(id); }

  // The installer is built from the four members above it, so they must be declared before it and
  // are destroyed after it.
  SqliteRecordStore store_;
  ScriptedCommandRunner runner_;
  LinesLogger logger_;
  EmbeddedConstants constants_;
  PackageInstaller installer_;
  std::vector<Report> reports_;
};

TEST_F(PackageInstallerTest, RefusesPackageNamesThatAreNotPlainConnectorPackagesAndRunsNothing) {
  // The end that every refusal of a given name shares; only the quoted name in front of it
  // changes.
  const std::string rule =
      " is not a connector package name: it must start with \"tarvo-connector-\" and hold only "
      "letters, digits and \"._+-\"";
  struct RefusalCase {
    std::string rpm_name;
    std::optional<std::string> rpm_full_name;
    std::string command;
    std::string reason;
  };
  // The cases cover no name at all, a wrong or misplaced prefix, a prefix with nothing after it,
  // wildcards that could match several packages, and spaces or separators that could add arguments
  // or commands. The line break must come back as the two characters \n, so that the message stays
  // on one line.
  const std::vector<RefusalCase> cases{
      {"", std::nullopt, "install", "no connector package name was given"},
      {"", "", "install", "no connector package name was given"},
      {"", std::nullopt, "remove", "no connector package name was given"},
      {"nginx", std::nullopt, "remove", "the package name \"nginx\"" + rule},
      {"tarvo-connector-", std::nullopt, "install", "the package name \"tarvo-connector-\"" + rule},
      {"Tarvo-connector-mailer", std::nullopt, "install",
       "the package name \"Tarvo-connector-mailer\"" + rule},
      {"-tarvo-connector-mailer", std::nullopt, "install",
       "the package name \"-tarvo-connector-mailer\"" + rule},
      {"tarvo-connector-*", std::nullopt, "remove",
       "the package name \"tarvo-connector-*\"" + rule},
      {"tarvo-connector-mail?r", std::nullopt, "remove",
       "the package name \"tarvo-connector-mail?r\"" + rule},
      {"tarvo-connector-[a-z]*", std::nullopt, "remove",
       "the package name \"tarvo-connector-[a-z]*\"" + rule},
      {"tarvo-connector-mailer nginx", std::nullopt, "install",
       "the package name \"tarvo-connector-mailer nginx\"" + rule},
      {"tarvo-connector-mailer;reboot", std::nullopt, "install",
       "the package name \"tarvo-connector-mailer;reboot\"" + rule},
      {"tarvo-connector-mailer\nforged line", std::nullopt, "install",
       "the package name \"tarvo-connector-mailer\\nforged line\"" + rule},
      // The full name stands in for an empty package name on install only, and is checked too.
      {"", "tarvo-connector-mailer --nogpgcheck", "install",
       "the package name \"tarvo-connector-mailer --nogpgcheck\"" + rule},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so that a "Failed" status cannot be left over from the case
    // before.
    const auto connector = add_connector("In-Progress");
    reports_.clear();
    installer_.install_or_remove_connector(c.rpm_name, connector.id, c.command, c.rpm_full_name);

    const std::string text = "Refused to " + c.command + " the connector package: " + c.reason;
    // The report says "failed" in lower case while the record says "Failed"; the two spellings are
    // separate values and both are checked exactly.
    EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, c.command, "failed", text}}));
    const auto after = stored(connector.id);
    EXPECT_EQ(after.status, "Failed") << c.reason;
    EXPECT_EQ(after.install_result, Value({{"message", text}}));
    EXPECT_EQ(logger_.lines().back(), "error: Error while running the connector package " +
                                          c.command + " Error :: " + text);
  }
  // Checked after the loop, so it covers all the cases together: a refused name must not even
  // reach the runner.
  EXPECT_EQ(runner_.commands_run(), std::vector<Argv>{});
}

TEST_F(PackageInstallerTest, InstallOutcomesMoveTheRecordOnAndAreReported) {
  // The status here is the reported one; the record's own status is derived from it further down.
  struct InstallCase {
    std::string label;
    std::optional<host::CommandOutput> output;  // nullopt: sudo cannot be started
    std::string status;
    std::string message;
  };
  // Text on the error stream fails the install even with exit status 0, as in the second case, and
  // is reported without its final line break. When a command fails with no output, the message is
  // made from the exit status.
  const std::vector<InstallCase> cases{
      {"installed", host::CommandOutput{"Complete!\n", "", 0}, "Success",
       "Connector installed successfully"},
      {"error output",
       host::CommandOutput{"Loading\n", "No package tarvo-connector-mailer-1.2.0\n", 0}, "failed",
       "No package tarvo-connector-mailer-1.2.0"},
      {"failing exit", host::CommandOutput{"", "", 1}, "failed",
       "the package command exited with status 1"},
      {"cannot start", std::nullopt, "failed", "cannot start 'sudo': No such file or directory"},
  };
  // The name is one argument of its own with no shell in between. The call below also passes a
  // full package name, but the short one is used because it is not empty.
  const Argv install{"sudo", "/bin/yum", "install", "-y", "tarvo-connector-mailer-1.2.0"};
  for (const auto& c : cases) {
    // Every pass scripts the same {"sudo"} prefix again, and the newest script is the one expected
    // to apply.
    if (c.output) {
      runner_.answer({"sudo"}, *c.output);
    } else {
      runner_.refuse_start({"sudo"}, "cannot start 'sudo': No such file or directory");
    }
    const auto connector = add_connector("In-Progress");
    reports_.clear();
    installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "install",
                                           "tarvo-connector-mailer-1.2.0-1.el8.x86_64");

    // The runner keeps the commands of earlier passes, so only the last one belongs to this case.
    EXPECT_EQ(runner_.commands_run().back(), install) << c.label;
    EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, "install", c.status, c.message}}));
    const auto after = stored(connector.id);
    EXPECT_EQ(after.status, c.status == "Success" ? "Completed" : "Failed") << c.label;
    EXPECT_EQ(after.install_result, Value({{"message", c.message}})) << c.label;
    // A failed install may leave rpm_installed out or set it to false; entry_or treats both alike.
    EXPECT_EQ(host::entry_or(after.metadata, "rpm_installed", false), c.status == "Success")
        << c.label;
    EXPECT_EQ(after.metadata["ingestion_modes"], Value::array()) << "other metadata is kept";
  }
}

TEST_F(PackageInstallerTest, AnInstallTakesTheConfigurationSchemaThatThePackageDescribes) {
  // Differs from the schema the record starts with, so the check shows whether the package's
  // schema was taken or the old one kept.
  const Value schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
  const Value before = {{"fields", Value::array()}};
  // Each case pairs what the description reader returns with the outcome of the command.
  struct DescriptionCase {
    std::string label;
    Value description;  // what the package's info.json holds, none for no file
    std::optional<host::CommandOutput> output;
    Value schema_after;
  };
  const host::CommandOutput installed{"Complete!\n", "", 0};
  // The schema is replaced only when the install succeeded and the description holds a mapping
  // under config_schema. The text "password" is not a mapping, so the record keeps its earlier
  // schema, and so it does when the install fails despite a good description.
  const std::vector<DescriptionCase> cases{
      {"described", {{"name", "mailer"}, {"config_schema", schema}}, installed, schema},
      {"no schema in it", {{"name", "mailer"}}, installed, before},
      {"a schema that is no mapping", {{"config_schema", "password"}}, installed, before},
      {"no description", nullptr, installed, before},
      {"install failed", {{"config_schema", schema}}, host::CommandOutput{"", "", 1}, before},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // The reader is set again on each pass because it refers to that pass's case and its list of
    // questions.
    installer_.set_description_reader([&](const std::string& name, const std::string& version) {
      asked.push_back(name + " " + version);
      return c.description;
    });
    runner_.answer({"sudo"}, *c.output);
    // add_connector has already saved the record, so the second save below updates it with the
    // starting schema.
    auto connector = add_connector("In-Progress");
    connector.config_schema = before;
    store_.save_connector(connector);
    installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "install",
                                           std::nullopt);
    EXPECT_EQ(stored(connector.id).config_schema, c.schema_after) << c.label;
    // After a successful install the reader must be asked exactly once, with the bare name and
    // version and not the package name. Whether it is asked after a failure is left open.
    if (c.output->exit_status == 0) {
      EXPECT_EQ(asked, std::vector<std::string>{"mailer 1.2.0"}) << c.label;
    }
  }
}

// Uses the real description reader over a scripted file system, so finding the folder, parsing
// info.json and merging it into the record are tested together.
TEST_F(PackageInstallerTest, AnInstallFillsTheRecordFromTheInstalledFoldersInfoJson) {
  // The connector's folder is this root plus name and version joined by an underscore: "mailer"
  // and "1.2.0" give /connectors/mailer_1.2.0.
  integrations::embedded_host::FileSettings settings{Value{{"CONNECTORS_ROOT", "/connectors"}}};
  integrations::embedded_host::InProcessBus bus;
  integrations::embedded_host::ConnectorRegistry registry;
  integrations::embedded_host::EmbeddedConnectorUtils utils(store_, settings, bus, registry);
  integrations::test_host::ScriptedFileSystem files;
  // Set once for all cases. Each pass changes the files afterwards, so the reader has to look at
  // them at install time.
  installer_.set_description_reader(
      integrations::embedded_host::package_description_reader(utils, files));

  // Has one field where the package's schema has two, so keeping it and replacing it cannot be
  // confused.
  const Value earlier_schema = {{"fields", Value::array({{{"name", "host"}, {"type", "text"}}})}};
  const Value schema = {
      {"fields", Value::array({{{"name", "host"}, {"type", "text"}, {"required", true}},
                               {{"name", "password"}, {"type", "password"}}})}};
  // What the record's metadata becomes when the package adds nothing: the entry from add_connector
  // plus the rpm_installed mark of a successful install.
  const Value kept_metadata = {{"ingestion_modes", Value::array()}, {"rpm_installed", true}};
  struct InfoCase {
    std::string label;
    std::optional<std::string> info_json;  // nullopt: the folder holds no info.json
    std::string record_label;
    Value config_schema;
    Value metadata;
  };
  // In the first case the package's metadata is merged entry by entry: ingestion_modes is
  // replaced, publisher is added, and rpm_installed is still true. A label of 7 or metadata given
  // as a list has the wrong form and changes nothing. A package that sets rpm_installed to false
  // is overruled by the install's own mark.
  const std::vector<InfoCase> cases{
      {"described",
       Value{{"name", "mailer"},
             {"version", "1.2.0"},
             {"label", "Mailer Pro"},
             {"config_schema", schema},
             {"metadata", {{"publisher", "Tarvo"}, {"ingestion_modes", {"scheduled"}}}}}
           .dump(),
       "Mailer Pro",
       schema,
       {{"ingestion_modes", {"scheduled"}}, {"publisher", "Tarvo"}, {"rpm_installed", true}}},
      {"silent", R"({"name": "mailer", "version": "1.2.0"})", "Mailer", earlier_schema,
       kept_metadata},
      {"other forms", Value{{"label", 7}, {"metadata", {"scheduled"}}}.dump(), "Mailer",
       earlier_schema, kept_metadata},
      {"an installed package may not undo the install",
       Value{{"metadata", {{"rpm_installed", false}}}}.dump(), "Mailer", earlier_schema,
       kept_metadata},
      // The acknowledgement reads the same file and reports what stands in the way.
      {"missing", std::nullopt, "Mailer", earlier_schema, kept_metadata},
      {"not JSON", R"({"name": "mailer",)", "Mailer", earlier_schema, kept_metadata},
  };
  for (const auto& c : cases) {
    // Removing the folder first clears the info.json of the pass before; otherwise the case
    // without a file would read the old one.
    files.remove_tree("/connectors/mailer_1.2.0");
    files.add_folder("/connectors/mailer_1.2.0");
    if (c.info_json) files.add_file("/connectors/mailer_1.2.0/info.json", *c.info_json);
    auto connector = add_connector("In-Progress");
    connector.label = "Mailer";
    connector.config_schema = earlier_schema;
    store_.save_connector(connector);
    reports_.clear();

    // No command output is scripted in this test; the runner then lets the command succeed.
    installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "install",
                                           std::nullopt);

    // An absent or broken info.json must not fail the install: every case reports success, and the
    // record keeps its own values.
    EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, "install", "Success",
                                              "Connector installed successfully"}}))
        << c.label;
    const auto after = stored(connector.id);
    EXPECT_EQ(after.status, "Completed") << c.label;
    EXPECT_EQ(after.label, c.record_label) << c.label;
    EXPECT_EQ(after.config_schema, c.config_schema) << c.label;
    EXPECT_EQ(after.metadata, c.metadata) << c.label;
  }
}

// With an empty package name the full name takes its place and is handed to yum unchanged,
// including release and architecture.
TEST_F(PackageInstallerTest, AnInstallNamingOnlyTheFullPackageInstallsThatOne) {
  const auto connector = add_connector("In-Progress");
  installer_.install_or_remove_connector("", connector.id, "install",
                                         "tarvo-connector-mailer-1.2.0-1.el8.x86_64");
  EXPECT_EQ(runner_.commands_run(),
            (std::vector<Argv>{{"sudo", "/bin/yum", "install", "-y",
                                "tarvo-connector-mailer-1.2.0-1.el8.x86_64"}}));
  EXPECT_EQ(stored(connector.id).status, "Completed");
}

// The order is what matters: the report goes out first, and the record and its configurations are
// deleted after it, so a reporter can still look the connector up by id.
TEST_F(PackageInstallerTest, ASuccessfulRemovalIsReportedWhileTheRecordStillNamesTheConnector) {
  const auto connector = add_connector("deletion-in-progress");
  // A second connector with the same name and version shows that the deletion goes by id and not
  // by name.
  const auto other = add_connector("Completed");
  add_configuration(connector.id, "first");
  add_configuration(connector.id, "second");
  const auto kept = add_configuration(other.id, "other");
  bool record_there_when_reported = false;
  // Replaces the fixture's reporter with one that looks into the store at the moment of the call,
  // the only time when the order of reporting and deleting can be seen.
  installer_.set_reporter([&](const Value& id, const std::string& command,
                              const std::string& status, const std::string& message) {
    record_there_when_reported = !store_.connectors_with_id(id).empty();
    reports_.push_back({id, command, status, message});
  });

  installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "remove",
                                         std::nullopt);

  // For a removal "-y" follows the package name, unlike in an install. The runner compares whole
  // argument lists, so the order counts.
  EXPECT_EQ(
      runner_.commands_run(),
      (std::vector<Argv>{{"sudo", "/bin/yum", "remove", "tarvo-connector-mailer-1.2.0", "-y"}}));
  EXPECT_EQ(
      reports_,
      (std::vector<Report>{{connector.id, "remove", "Success", "Connector removed successfully"}}));
  EXPECT_TRUE(record_there_when_reported);
  // The connector and both of its configurations are gone, while the other connector and its
  // configuration are untouched.
  EXPECT_TRUE(store_.connectors_with_id(connector.id).empty());
  EXPECT_TRUE(store_.configurations_of_connector(connector.id).empty());
  EXPECT_EQ(stored(other.id).status, "Completed");
  ASSERT_TRUE(store_.configuration_with_pk(kept.pk).has_value());
}

TEST_F(PackageInstallerTest, AFailedRemovalKeepsTheRecordAsFailed) {
  // The script names the remove command in particular. Here the error text wins over the exit
  // status: the message is the text without its line break, not "exited with status 1".
  runner_.answer({"sudo", "/bin/yum", "remove"},
                 {"", "Error: package is required by another\n", 1});
  const auto connector = add_connector("deletion-in-progress");
  add_configuration(connector.id, "first");
  installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "remove",
                                         std::nullopt);
  EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, "remove", "failed",
                                            "Error: package is required by another"}}));
  const auto after = stored(connector.id);
  EXPECT_EQ(after.status, "Failed");
  EXPECT_EQ(after.install_result, Value({{"message", "Error: package is required by another"}}));
  // The configuration must survive as well, since the package is still installed and the connector
  // may still be used.
  EXPECT_EQ(store_.configurations_of_connector(connector.id).size(), 1u);
}

// The store is empty, so id 99 matches nothing. The package command itself succeeds, and the
// failure comes from looking up the record afterwards; it is still reported, with the id that was
// passed in.
TEST_F(PackageInstallerTest, AnInstalledPackageWhoseRecordIsGoneIsReportedAsFailed) {
  installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", 99, "install",
                                         std::nullopt);
  EXPECT_EQ(
      reports_,
      (std::vector<Report>{{99, "install", "failed", "Connector with id 99 does not exist"}}));
}

// Covers failures outside the command itself: first a reporter that throws on every call, then an
// id of the wrong type. Neither may reach the caller.
TEST_F(PackageInstallerTest, NoFailureEscapesTheRoutine) {
  // This reporter throws for success and failure alike, so reporting the failure instead cannot
  // work either, and the log is the only place left for the reason.
  installer_.set_reporter([](const Value&, const std::string&, const std::string&,
                             const std::string&) { throw std::runtime_error("bus is down"); });
  const auto connector = add_connector("In-Progress");
  EXPECT_NO_THROW(installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0",
                                                         connector.id, "install", std::nullopt));
  EXPECT_EQ(logger_.lines().back(),
            "error: Error while reporting the connector package install Error :: bus is down");
  // The record was moved on before the report was tried, and a failed report does not undo that.
  EXPECT_EQ(stored(connector.id).status, "Completed");

  // A connector id the store cannot take: the routine still ends normally and reports.
  std::vector<Report> reports;
  installer_.set_reporter([&](const Value& id, const std::string& command,
                              const std::string& status, const std::string& message) {
    reports.push_back({id, command, status, message});
  });
  // Text is passed where the store expects a number. The error arises in the store and not in the
  // package command, yet exactly one "failed" report must still come out.
  EXPECT_NO_THROW(installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0",
                                                         "not-an-id", "install", std::nullopt));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].status, "failed");
  const auto lines = logger_.lines();
  // A search from position 0 that must match at 0 is a test for the start of the line. The rest is
  // the store's own wording and is not fixed here. The "exception" level sets this apart from the
  // plain "error" lines of expected failures.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("exception: Error while running the connector package install Error :: ",
                      0) == 0;
  }));
}

TEST_F(PackageInstallerTest, ASuccessThatCannotBeReportedIsReportedAsFailedWithTheReason) {
  installer_.set_reporter([this](const Value& id, const std::string& command,
                                 const std::string& status, const std::string& message) {
    // Only the success report throws, so the second report, which carries this text as its
    // message, gets through and is recorded.
    if (status == "Success") throw std::runtime_error("info.json: No such file or directory");
    reports_.push_back({id, command, status, message});
  });
  const auto connector = add_connector("In-Progress");

  installer_.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "install",
                                         std::nullopt);

  // The success report never reached the list, so a single entry remains, with the thrown text as
  // its message.
  EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, "install", "failed",
                                            "info.json: No such file or directory"}}));
}

TEST_F(PackageInstallerTest, ARecordThatCannotBeMovedOnEndsFailedAndReported) {
  // The store refuses the first save, the one that would mark the install done.
  integrations::test_host::CallLog log;
  // Wraps the fixture's store, so saves made through records and reads made through store_ meet in
  // the same data.
  integrations::test_host::RecordingRecords records(store_, log);
  // The fault hits call number 1 only. The installer's first save throws "disk full", and its
  // second one, which writes "Failed" with that reason, goes through.
  log.plan_fault({"records.save_connector", 1, "DataLayerError", "disk full"});
  PackageInstaller installer(records, runner_, logger_, constants_);
  // This is a new installer, so the reporter given to the fixture's installer_ does not apply to
  // it.
  installer.set_reporter([this](const Value& id, const std::string& command,
                                const std::string& status, const std::string& message) {
    reports_.push_back({id, command, status, message});
  });
  // Saved through store_ and not through the wrapper, so it does not use up the planned fault.
  const auto connector = add_connector("In-Progress");

  installer.install_or_remove_connector("tarvo-connector-mailer-1.2.0", connector.id, "install",
                                        std::nullopt);

  // The package was installed, but the record and the report both say failed, with the store's
  // error as the reason.
  EXPECT_EQ(stored(connector.id).status, "Failed");
  EXPECT_EQ(stored(connector.id).install_result, Value({{"message", "disk full"}}));
  EXPECT_EQ(reports_, (std::vector<Report>{{connector.id, "install", "failed", "disk full"}}));
}

}  // namespace
