// The embedded host assembled: every facility in the table, the settings layers, the password
// key it provides, the logger's levels, audit events on the bus, and, on an embedded node, an
// install that runs from the module through the installer to its acknowledgement.
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/test_host/scripted_commands.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::ConnectorsModule;
using integrations::connectors::SelfOperations;
using integrations::embedded_host::BusAudit;
using integrations::embedded_host::BusMessage;
using integrations::embedded_host::EmbeddedHost;
using integrations::embedded_host::EmbeddedHostOptions;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::InProcessBus;
using integrations::embedded_host::LocalFileSystem;
using integrations::embedded_host::SpdlogLogger;
using integrations::embedded_host::ThreadMode;
using integrations::embedded_node::EmbeddedNode;
using integrations::test_host::ScriptedCommandRunner;

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "embedded-host-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique name over the six X characters in place, so
    // it needs the writable buffer of a string that lives on until the path is copied.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Declare the folder before the host that keeps files in it: locals are destroyed in reverse
  // order, so the host is then gone before its files are removed.
  ~TemporaryFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// With deferred threads a started job waits until run_pending is called, and the scripted runner
// answers in place of real commands. No database is named, so a host built from these options
// keeps its records in memory.
EmbeddedHostOptions test_options() {
  EmbeddedHostOptions options;
  options.threads = ThreadMode::deferred;
  options.command_runner = std::make_shared<ScriptedCommandRunner>();
  return options;
}

bool is_key_text(const Value& key) {
  // The type is checked first because get<std::string> throws on a value that is not text.
  // regex_match must cover the whole text: exactly 64 lower-case hexadecimal digits, which is 32
  // bytes.
  return key.is_string() && std::regex_match(key.get<std::string>(), std::regex("[0-9a-f]{64}"));
}

TEST(EmbeddedHost, FillsEveryFacilityOfTheTableAndTheModuleLoadsFromIt) {
  auto options = test_options();
  const auto runner = options.command_runner;
  std::ostringstream log;
  options.log_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  // Only level and text are printed. The default pattern includes the time, which would make an
  // exact comparison impossible.
  options.log_sink->set_pattern("%l: %v");
  EmbeddedHost platform(options);
  const host::Host& table = platform.host();

  // These checks compare addresses. The table holds plain pointers to the platform's own objects,
  // so the platform has to outlive every module built from its table.
  EXPECT_EQ(table.runtime, &platform.runtime());
  EXPECT_EQ(table.files, &platform.files());
  EXPECT_EQ(table.commands, runner.get());
  EXPECT_EQ(&platform.commands(), runner.get());
  EXPECT_EQ(table.threads, &platform.threads());
  EXPECT_EQ(table.annotations, &platform.annotations());
  EXPECT_EQ(table.audit, &platform.audit());
  EXPECT_EQ(table.logger, &platform.logger());
  EXPECT_EQ(table.constants, &platform.constants());
  EXPECT_EQ(table.settings, &platform.settings());
  EXPECT_EQ(table.records, &platform.records());
  EXPECT_EQ(table.serializers, &platform.serializers());
  EXPECT_EQ(table.utils, &platform.utils());
  EXPECT_EQ(table.rest, &platform.rest());
  // There is no separate views object: the installer fills this entry.
  EXPECT_EQ(table.views, &platform.installer());
  EXPECT_EQ(platform.threads().mode(), ThreadMode::deferred);

  table.logger->warn("to the given sink");
  EXPECT_EQ(log.str(), "warning: to the given sink\n");

  ConnectorsModule module(table);
  EXPECT_EQ(module.self_operations_default_agent(), "self-agent");
}

TEST(EmbeddedHost, CodeSettingsOverrideTheFileWhichOverridesTheDefaults) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "settings.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the host reads it.
  std::ofstream(file) << R"({"RELEASE_VERSION": "from-file", "LW_AGENT": true})";
  auto options = test_options();
  options.settings_file = file.string();
  options.settings = {{"RELEASE_VERSION", "from-code"}};
  options.database = (folder.path() / "records.db").string();
  EmbeddedHost platform(options);

  // RELEASE_VERSION stands in both the file and the code, and the code wins. LW_AGENT stands only
  // in the file, and SELF_ID in neither, so it falls back to the default.
  EXPECT_EQ(platform.settings().get("RELEASE_VERSION"), "from-code");
  EXPECT_EQ(platform.settings().get("LW_AGENT"), true);
  EXPECT_EQ(platform.settings().get("SELF_ID"), "self-agent");
  EXPECT_EQ(platform.settings().get("DATABASE"), options.database);
  EXPECT_TRUE(fs::exists(options.database));
}

// Records in memory end with their host, so nothing would need the key later: each host makes a
// new one and holds it directly in the settings.
TEST(EmbeddedHost, AnInMemoryStoreGetsAFreshRandomKeyAndNoKeyFile) {
  EmbeddedHost first(test_options());
  EmbeddedHost second(test_options());
  const Value key = first.settings().get("PASSWORD_KEY");
  EXPECT_TRUE(is_key_text(key)) << key;
  EXPECT_NE(key, second.settings().get("PASSWORD_KEY"));
  EXPECT_TRUE(first.settings().get("PASSWORD_KEY_FILE").is_null());
}

TEST(EmbeddedHost, AFileStoreKeepsItsKeyBesideTheDatabaseSoPasswordsDecryptLater) {
  TemporaryFolder folder;
  const std::string database = (folder.path() / "records.db").string();
  const std::string key_file = database + ".key";
  // The extra pair of braces makes "fields" a list with one object in it, not the object itself.
  const Value schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
  Value config = {{"password", "s3cret"}};
  std::string key_text;
  {
    // The inner block ends the first host before the second one opens the same database. The
    // sealed config and the key text are declared outside it so that they carry over.
    auto options = test_options();
    options.database = database;
    EmbeddedHost platform(options);
    EXPECT_EQ(platform.settings().get("PASSWORD_KEY_FILE"), key_file);
    // For a file store the settings give only the path of the key file; the key itself is not
    // among them.
    EXPECT_TRUE(platform.settings().get("PASSWORD_KEY").is_null());
    struct stat status {};
    ASSERT_EQ(::stat(key_file.c_str(), &status), 0);
    // The mask drops the file type bits from the mode and leaves the permissions: 0600 lets the
    // owner read and write and gives group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::getline(std::ifstream(key_file), key_text);
    EXPECT_TRUE(is_key_text(key_text));
    platform.utils().encrypt_password(schema, config);
    // Stops the test if the password was not sealed, as the decryption at the end would then prove
    // nothing.
    ASSERT_NE(config["password"], "s3cret");
  }
  auto options = test_options();
  options.database = database;
  EmbeddedHost reopened(options);
  std::string key_text_after;
  std::getline(std::ifstream(key_file), key_text_after);
  // The second start must read the existing key file. A newly generated key would leave every
  // password already stored undecryptable.
  EXPECT_EQ(key_text_after, key_text);
  reopened.utils().decrypt_password(config, schema);
  EXPECT_EQ(config["password"], "s3cret");
}

TEST(EmbeddedHost, AGivenKeyIsUsedAndNoKeyFileIsMade) {
  TemporaryFolder folder;
  auto options = test_options();
  options.database = (folder.path() / "records.db").string();
  // Sixty-four times "a" is a well-formed hexadecimal key. A key given in the settings takes
  // precedence even with a file store, and then no key file is written beside the database.
  options.settings = {{"PASSWORD_KEY", std::string(64, 'a')}};
  EmbeddedHost platform(options);
  EXPECT_EQ(platform.settings().get("PASSWORD_KEY"), std::string(64, 'a'));
  EXPECT_TRUE(platform.settings().get("PASSWORD_KEY_FILE").is_null());
  EXPECT_FALSE(fs::exists(options.database + ".key"));
}

TEST(EmbeddedHost, AnInstallRunsFromTheModuleThroughTheInstallerToItsAcknowledgement) {
  TemporaryFolder folder;
  auto options = test_options();
  options.settings = {{"CONNECTORS_ROOT", (folder.path() / "connectors").string()}};
  const auto runner = std::make_shared<ScriptedCommandRunner>();
  runner->answer({"sudo", "/bin/yum", "install"}, {"Complete!\n", "", 0});
  options.command_runner = runner;
  EmbeddedNode node(options);
  EmbeddedHost& platform = node.platform();
  platform.bus().keep_messages(8);
  const Value info = {{"name", "mailer"}, {"version", "1.0.0"}, {"label", "Mailer"}};
  const std::string folder_of_connector = platform.utils().get_connector_path("mailer", "1.0.0");
  fs::create_directories(folder_of_connector);
  std::ofstream(fs::path(folder_of_connector) / "info.json") << info.dump();
  host::Agent self;
  self.agent_id = "self-agent";
  self.name = "self";
  self.is_local = true;
  platform.records().save_agent(self);

  Value data = {
      {"name", "mailer"}, {"version", "1.0.0"}, {"rpm_name", "tarvo-connector-mailer-1.0.0"}};
  const auto answer = std::get<SelfOperations>(node.module().identify_executable_class(self))
                          .connector_install(data, nullptr);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->body, Value({{"message", "Installing connector mailer version 1.0.0"}}));
  EXPECT_EQ(platform.threads().started(), std::vector<std::string>{"connector-install"});
  EXPECT_TRUE(platform.bus().messages_of_kind("broadcast").empty()) << "nothing ran yet";

  platform.threads().run_pending();

  EXPECT_EQ(runner->commands_run(),
            (std::vector<std::vector<std::string>>{
                {"sudo", "/bin/yum", "install", "-y", "tarvo-connector-mailer-1.0.0"}}));
  const auto connector = platform.records().get_connector("mailer", "1.0.0", "self-agent");
  EXPECT_EQ(connector.status, "Completed");
  EXPECT_EQ(connector.metadata["rpm_installed"], true);
  const auto acknowledgements = platform.bus().messages_of_kind("broadcast");
  ASSERT_EQ(acknowledgements.size(), 1u);
  const Value& fields = acknowledgements[0].fields;
  EXPECT_EQ(fields["name"], "install_connector_ack");
  EXPECT_EQ(fields["target"], "self-agent");
  EXPECT_EQ(fields["payload"]["status"],
            Value({{"status", "finished"}, {"message", "Connector installed successfully"}}));
  EXPECT_EQ(fields["payload"]["info"], info);
}

TEST(SpdlogLogger, WritesAtOrAboveTheLevelTheSettingNames) {
  struct LevelCase {
    Value setting;
    std::string expected;
  };
  // Each level lets itself and the more severe ones through, and "off" silences all three. An
  // unknown name such as "loud" and a null setting both act like "info".
  const std::vector<LevelCase> cases{
      {"info", "info: i\nwarning: w\nerror: e\n"},
      {"warn", "warning: w\nerror: e\n"},
      {"error", "error: e\n"},
      {"off", ""},
      {"loud", "info: i\nwarning: w\nerror: e\n"},
      {nullptr, "info: i\nwarning: w\nerror: e\n"},
  };
  for (const auto& c : cases) {
    FileSettings settings(Value{{"LOG_LEVEL", c.setting}});
    integrations::embedded_host::SystemRuntime runtime;
    std::ostringstream written;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(written);
    sink->set_pattern("%l: %v");
    SpdlogLogger logger(settings, runtime, sink);
    logger.info("i");
    logger.warn("w");
    logger.error("e");
    EXPECT_EQ(written.str(), c.expected) << c.setting;
  }
}

TEST(SpdlogLogger, AnExceptionLineCarriesTheStackTraceAfterItsText) {
  // Returns a fixed trace in place of a real one, which would differ with every build and could
  // not be compared exactly.
  class FixedTrace final : public host::Runtime {
   public:
    std::string uuid4() override { return ""; }
    std::int64_t now_seconds() override { return 0; }
    std::string stack_trace() override { return "Traceback (most recent call last):\n  frame"; }
  };
  FileSettings settings;
  FixedTrace runtime;
  std::ostringstream written;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(written);
  sink->set_pattern("%l: %v");
  SpdlogLogger logger(settings, runtime, sink);
  logger.exception("Destroy:");
  // Text and trace form one log record: the "error:" prefix appears once at the front, and the
  // lines of the trace follow without it.
  EXPECT_EQ(written.str(), "error: Destroy:\nTraceback (most recent call last):\n  frame\n");
}

TEST(InProcessBus, KeepsNothingPastDeliveryUnlessAskedAndThenOnlyTheLatest) {
  InProcessBus bus;
  std::vector<Value> received;
  bus.subscribe([&](const BusMessage& message) { received.push_back(message.fields["n"]); });
  auto publish = [&](int n) { bus.publish({"broadcast", {{"n", n}}}); };
  publish(1);
  publish(2);
  EXPECT_TRUE(bus.messages().empty());

  bus.keep_messages(2);
  for (int n = 3; n <= 5; ++n) publish(n);
  auto kept = [&] {
    std::vector<Value> numbers;
    for (const auto& message : bus.messages()) numbers.push_back(message.fields["n"]);
    return numbers;
  };
  EXPECT_EQ(kept(), (std::vector<Value>{4, 5}));
  bus.keep_messages(1);
  EXPECT_EQ(kept(), std::vector<Value>{5});
  EXPECT_EQ(received, (std::vector<Value>{1, 2, 3, 4, 5}));
}

TEST(BusAudit, PublishesEachEventWithHowItsRequestWasPassed) {
  InProcessBus bus;
  bus.keep_messages(8);
  BusAudit audit(bus);
  host::HttpRequest request;
  request.META = {{"REQUEST_URI", "/api/integration/connectors/"},
                  {"HTTP_AUTHORIZATION", "ApiKey abc123"},
                  {"HTTP_COOKIE", "sessionid=xyz"}};
  struct RequestCase {
    host::AuditRequest request;
    bool passed;
    Value meta;
  };
  const std::vector<RequestCase> cases{
      {std::nullopt, false, nullptr},
      {static_cast<const host::HttpRequest*>(nullptr), true, nullptr},
      {&request,
       true,
       {{"REQUEST_URI", "/api/integration/connectors/"},
        {"HTTP_AUTHORIZATION", "********"},
        {"HTTP_COOKIE", "********"}}},
  };
  // The data handed over builds the same event as the data lent.
  for (const auto& [c, moved] :
       {std::pair{cases[0], false}, std::pair{cases[0], true}, std::pair{cases[1], false},
        std::pair{cases[1], true}, std::pair{cases[2], false}, std::pair{cases[2], true}}) {
    SCOPED_TRACE(moved ? "moved" : "lent");
    bus.clear();
    Value data = {{"data", {{"name", "mailer"}}}, {"status", "Success"}};
    if (moved) {
      audit.publish_audit_and_notify_moved(std::move(data), "Install", "Connectors",
                                           "texchange.tarvo.agent", "key.agent.audit",
                                           "Connector mailer installed", c.request);
    } else {
      audit.publish_audit_and_notify(data, "Install", "Connectors", "texchange.tarvo.agent",
                                     "key.agent.audit", "Connector mailer installed", c.request);
    }
    const auto messages = bus.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "audit");
    EXPECT_EQ(messages[0].fields.dump(),
              Value({{"data", {{"data", {{"name", "mailer"}}}, {"status", "Success"}}},
                     {"operation", "Install"},
                     {"entity", "Connectors"},
                     {"exchange", "texchange.tarvo.agent"},
                     {"routing_key", "key.agent.audit"},
                     {"message", "Connector mailer installed"},
                     {"request_passed", c.passed},
                     {"request", c.meta}})
                  .dump());
  }
}

TEST(LocalFileSystem, ReadsRemovesAndRefusesWhatItCannotRead) {
  TemporaryFolder folder;
  const fs::path tree = folder.path() / "mailer_1.0.0";
  fs::create_directories(tree / "nested");
  std::ofstream(tree / "info.json") << R"({"name": "mailer"})";
  std::ofstream(tree / "nested" / "file") << "x";
  LocalFileSystem files;

  EXPECT_EQ(files.read_text((tree / "info.json").string()), R"({"name": "mailer"})");
  // A folder is tried besides a missing file because on Linux opening one for reading can succeed
  // and only the read itself fails, so checking the open alone would not be enough.
  for (const fs::path& unreadable : {tree / "missing.json", tree / "nested"}) {
    try {
      files.read_text(unreadable.string());
      ADD_FAILURE() << unreadable;
    } catch (const std::runtime_error& error) {
      // The error must name the path, so that whoever reads it can tell which file was meant.
      EXPECT_NE(std::string(error.what()).find(unreadable.string()), std::string::npos);
    }
  }
  EXPECT_TRUE(files.exists(tree.string()));
  // Removes the folder with its nested content; the last check makes sure that the parent folder
  // is left standing.
  files.remove_tree(tree.string());
  EXPECT_FALSE(files.exists(tree.string()));
  EXPECT_TRUE(files.exists(folder.path().string()));
}

}  // namespace
