// The recording host: what it writes into the call log and in which order, that it hands every
// call on to the wrapped host, the planned faults, and the facilities it leaves missing.
#include "integrations/test_host/recording_host.hpp"
#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/embedded_constants.hpp"
#include "integrations/embedded_host/file_settings.hpp"
#include "integrations/embedded_host/record_serializers.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"
#include "integrations/embedded_host/system_runtime.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/error_by_name.hpp"
#include "integrations/test_host/record_values.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"
#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
namespace embedded = integrations::embedded_host;
using host::Value;
using integrations::test_host::CallLog;
using integrations::test_host::Fault;
using integrations::test_host::RecordedCall;
using integrations::test_host::RecordingHost;
using integrations::test_host::ScriptedCommandRunner;

// Keeps what reached it, to show that the recording host handed the call on.
class KeptAudit final : public host::Audit {
 public:
  void publish_audit_and_notify(const Value& data, const Value&, const std::string&,
                                const std::string&, const std::string&, const std::string&,
                                host::AuditRequest) override {
    // Of the arguments only the data is kept, which is enough to see that the call arrived and
    // with which payload.
    received.push_back(data);
  }
  std::vector<Value> received;
};

// Keeps the work it was given; the test decides when it runs.
class KeptThreads final : public host::Threads {
 public:
  // Returns without running the work. The name and the work of one call sit at the same index of
  // the two vectors.
  void start(std::string name, std::function<void()> work) override {
    names.push_back(std::move(name));
    work_items.push_back(std::move(work));
  }
  std::vector<std::string> names;
  std::vector<std::function<void()>> work_items;
};

// A recording host over a few simple facilities, with no platform behind it. The tests can look at
// both sides of the wrapper: the log on the outside, and the audit, threads and commands objects
// on the inside.
class RecordingHostTest : public ::testing::Test {
 protected:
  // Points the table at the fixture's own members, which stay the owners. The facilities not set
  // here remain null, and one test below relies on that.
  host::Host some_facilities() {
    host::Host table;
    table.settings = &settings;
    table.constants = &constants;
    table.commands = &commands;
    table.audit = &audit;
    table.threads = &threads;
    return table;
  }

  // Holds just this one setting; the tests also ask for "LW_AGENT", which is not among the values
  // given.
  embedded::FileSettings settings{Value{{"SELF_ID", "node-7"}}};
  embedded::EmbeddedConstants constants;
  ScriptedCommandRunner commands;
  KeptAudit audit;
  KeptThreads threads;
  // Members are initialised in the order they are declared, so the facilities come first, then
  // this table and the log, and last the recording host that is built from both.
  host::Host inner = some_facilities();
  CallLog log;
  RecordingHost recording{inner, log};
};

// Turns the log into one Value for comparing, with a pair such as ["settings.get", ["SELF_ID"]]
// for each call. The outcome is left out, so tests of order and arguments do not depend on it.
Value names_and_arguments(const std::vector<RecordedCall>& calls) {
  Value shown = Value::array();
  for (const auto& call : calls) shown.push_back(Value::array({call.name, call.arguments}));
  return shown;
}

TEST_F(RecordingHostTest, RecordsEachCallInOrderThenHandsItOn) {
  commands.answer({"rpm", "-qia"}, host::CommandOutput{"Name : tarvo-connector-x", "", 0});
  const host::Host& h = recording.host();

  EXPECT_EQ(h.settings->get("SELF_ID"), "node-7");
  EXPECT_EQ(h.commands->run({"rpm", "-qia"}).standard_output, "Name : tarvo-connector-x");
  EXPECT_EQ(h.constants->get("configure_connector"), "configure_connector");
  h.audit->publish_audit_and_notify(Value{{"id", 3}}, "Create", "Connectors", "texchange",
                                    "key.audit", "text", std::nullopt);
  // A second settings call after the other facilities shows that there is one log in call order,
  // not one list for each facility. Its answer is not checked.
  h.settings->get("LW_AGENT");

  // The audit call was made with no request, and the log shows that as "passed" false with a null
  // META.
  const Value expected = Value::parse(R"([
    ["settings.get", ["SELF_ID"]],
    ["commands.run", [["rpm", "-qia"]]],
    ["constants.get", ["configure_connector"]],
    ["audit.publish_audit_and_notify",
     [{"id": 3}, "Create", "Connectors", "texchange", "key.audit", "text",
      {"passed": false, "META": null}]],
    ["settings.get", ["LW_AGENT"]]
  ])");
  EXPECT_EQ(names_and_arguments(log.calls()), expected);
  ASSERT_EQ(audit.received.size(), 1U);
  EXPECT_EQ(audit.received[0], (Value{{"id", 3}}));
}

TEST_F(RecordingHostTest, ShowsWhetherAnAuditRequestWasPassedAndItsMeta) {
  host::HttpRequest request;
  request.META = Value{{"REQUEST_URI", "/api/integration/configuration/"}};
  // Three states that the log has to keep apart: no request argument at all, a request argument
  // that is a null pointer, and a real request, whose META is shown. The first two share a null
  // META, so only "passed" tells them apart.
  struct Case {
    host::AuditRequest request;
    const char* shown;
  };
  const std::vector<Case> cases{
      {std::nullopt, R"({"passed":false,"META":null})"},
      {host::AuditRequest(nullptr), R"({"passed":true,"META":null})"},
      {host::AuditRequest(&request),
       R"({"passed":true,"META":{"REQUEST_URI":"/api/integration/configuration/"}})"},
  };
  for (const auto& c : cases) {
    // Keeps the log at one entry for each case, so that calls()[0] below is the call just made.
    log.clear();
    recording.host().audit->publish_audit_and_notify(Value::object(), "Update", "Connectors", "x",
                                                     "k", "m", c.request);
    ASSERT_EQ(log.calls().size(), 1U);
    // The request is the last argument of the audit call, so its description is the last entry of
    // the recorded arguments.
    EXPECT_EQ(log.calls()[0].arguments.back(), Value::parse(c.shown));
  }
}

TEST_F(RecordingHostTest, RecordsAThreadByItsNameAndHandsTheWorkOn) {
  bool ran = false;
  recording.host().threads->start("install tarvo-connector-x", [&] { ran = true; });

  ASSERT_EQ(log.calls().size(), 1U);
  EXPECT_EQ(log.calls()[0].name, "threads.start");
  // Only the name is written down; the work has no form as a Value and is left out.
  EXPECT_EQ(log.calls()[0].arguments, Value::parse(R"(["install tarvo-connector-x"])"));
  ASSERT_EQ(threads.names, std::vector<std::string>{"install tarvo-connector-x"});
  EXPECT_FALSE(ran);  // the wrapped facility decides when the work runs
  // Runs what the wrapped facility was given; the flag then shows that it leads to the test's own
  // function.
  threads.work_items[0]();
  EXPECT_TRUE(ran);
}

// What each call returned or raised, a planned fault included, is the call's outcome in the log.
TEST_F(RecordingHostTest, RecordsWhatEachCallReturnedOrRaised) {
  commands.answer({"rpm", "-qia"}, host::CommandOutput{"listing", "", 0});
  // The refusal is set for "sudo" alone, yet it also covers {"sudo", "/bin/yum"}, which a case
  // below runs.
  commands.refuse_start({"sudo"}, "cannot start sudo");
  struct Case {
    std::function<void(const host::Host&)> call;
    const char* outcome;
  };
  // An outcome is a mapping with either "result" or "raised", the latter holding the error's name
  // and text. A call that returns nothing still gets an outcome, with a null result.
  const std::vector<Case> cases{
      {[](const host::Host& h) { h.settings->get("SELF_ID"); }, R"({"result":"node-7"})"},
      {[](const host::Host& h) {
         h.commands->run({"rpm", "-qia"});
       },
       R"({"result":{"stdout":"listing","stderr":"","exit_status":0}})"},
      {[](const host::Host& h) {
         h.commands->run({"sudo", "/bin/yum"});
       },
       R"({"raised":{"type":"CommandStartError","text":"cannot start sudo"}})"},
      {[](const host::Host& h) { h.constants->get("NO_SUCH_CONSTANT"); },
       R"({"raised":{"type":"MissingNameError","text":"name 'NO_SUCH_CONSTANT' is not defined"}})"},
      {[](const host::Host& h) {
         h.audit->publish_audit_and_notify(Value::object(), "Create", "Connectors", "x", "k", "m",
                                           std::nullopt);
       },
       R"({"result":null})"},
      {[](const host::Host& h) { h.threads->start("idle", [] {}); }, R"({"result":null})"},
      {[this](const host::Host& h) {
         // Planned inside the case, after the loop has cleared the log. Planned up front, a fault
         // on the first settings.get could hit the first case of the table instead.
         log.plan_fault(Fault{"settings.get", 1, "DataLayerError", "store gone"});
         h.settings->get("SELF_ID");
       },
       R"({"raised":{"type":"DataLayerError","text":"store gone"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    log.clear();
    try {
      c.call(recording.host());
    } catch (const std::exception&) {
      // The outcome is what is checked.
    }
    ASSERT_EQ(log.calls().size(), 1U);
    EXPECT_EQ(log.calls()[0].outcome, Value::parse(c.outcome));
  }
}

// Every error type a fault plan can name, raised at the planned occurrence only.
TEST_F(RecordingHostTest, RaisesThePlannedFaultAtTheNthOccurrenceOnly) {
  for (const auto& type : integrations::test_host::error_names()) {
    SCOPED_TRACE(type);
    // A log, runner and host of its own for each error type, so that call counts start again and
    // the runner's list holds only this round's commands.
    CallLog fresh_log;
    ScriptedCommandRunner runner;
    host::Host table;
    table.commands = &runner;
    RecordingHost faulty(table, fresh_log);
    // The number is the occurrence that fails, counted from 1: here the second commands.run,
    // whatever its arguments are.
    fresh_log.plan_fault(Fault{"commands.run", 2, type, "planned " + type});
    const host::Host& h = faulty.host();

    EXPECT_NO_THROW(h.commands->run({"first"}));
    try {
      h.commands->run({"second"});
      ADD_FAILURE() << "the second call did not fail";
    } catch (const std::exception& error) {
      EXPECT_EQ(integrations::test_host::error_name_of(error), type);
      EXPECT_STREQ(error.what(), ("planned " + type).c_str());
    }
    // The fault fires once. The third call goes through, so a planned occurrence does not mean
    // "from this call on".
    EXPECT_NO_THROW(h.commands->run({"third"}));

    // The failed call is recorded but never reached the wrapped runner.
    EXPECT_EQ(fresh_log.call_names(),
              (std::vector<std::string>{"commands.run", "commands.run", "commands.run"}));
    // The log shows three calls and the runner only two, because the planned fault is raised after
    // recording and before handing on.
    EXPECT_EQ(runner.commands_run(), (std::vector<std::vector<std::string>>{{"first"}, {"third"}}));
  }
}

TEST_F(RecordingHostTest, CountsOccurrencesPerCallName) {
  // Traced through the calls below: the first settings.get counts 1, constants.get counts under
  // its own name, and the next settings.get counts 2 and raises. With one shared count the fault
  // would have hit constants.get. The two settings calls ask for different keys, so arguments play
  // no part in the count.
  log.plan_fault(Fault{"settings.get", 2, "MissingNameError", "no such setting"});
  const host::Host& h = recording.host();
  EXPECT_NO_THROW(h.settings->get("SELF_ID"));
  EXPECT_NO_THROW(h.constants->get("REMOTE_STATUS"));  // another name does not count
  EXPECT_THROW(h.settings->get("LW_AGENT"), host::MissingNameError);
}

TEST_F(RecordingHostTest, RefusesAFaultOfAnUnknownErrorType) {
  EXPECT_THROW(log.plan_fault(Fault{"settings.get", 1, "NoSuchError", "x"}), std::invalid_argument);
  // Occurrences start at 1, so 0 names no call and is refused when the fault is planned, not later
  // when calls are made.
  EXPECT_THROW(log.plan_fault(Fault{"settings.get", 0, "ConnectorError", "x"}),
               std::invalid_argument);
  EXPECT_NO_THROW(recording.host().settings->get("SELF_ID"));  // nothing was planned
}

// A recording host over the embedded store and serializers alone, with a connector not yet
// stored.
class RecordingHostObjects : public ::testing::Test {
 protected:
  // Keeps plain pointers to the store and serializers, so both have to outlive the returned table.
  // It is static since it needs nothing from the fixture beyond its arguments.
  static host::Host records_and_serializers(host::RecordStore& store,
                                            host::Serializers& serializers) {
    host::Host inner;
    inner.records = &store;
    inner.serializers = &serializers;
    return inner;
  }
  static host::Connector ssh_connector() {
    host::Connector connector;
    connector.name = "ssh";
    connector.version = "1.0.0";
    return connector;
  }

  // SQLite's in-memory database lives and dies with its connection, so each test starts with an
  // empty store and leaves no file behind.
  embedded::SqliteRecordStore store{":memory:"};
  embedded::SystemRuntime runtime;
  // Built from the store and the runtime, so it has to be declared after both.
  embedded::RecordSerializers serializers{store, runtime};
  host::Connector connector = ssh_connector();
  host::Host inner = records_and_serializers(store, serializers);
  CallLog log;
  RecordingHost recording{inner, log};
};

// Serializers the wrapped host builds are wrapped in turn, and record under their own kind.
TEST_F(RecordingHostObjects, RecordsTheSerializersItHandsOut) {
  // Saves straight into the store and not through the recording host, so the log stays empty. It
  // also gives the connector the id that the serializer input and the expected log use below.
  store.save_connector(connector);

  auto serializer = recording.host().serializers->configuration(
      nullptr, Value{{"config_id", "c-1"}, {"connector", connector.id}}, false);
  ASSERT_TRUE(serializer->is_valid(true));
  const auto saved = serializer->save();
  // This call is recorded like the others, which is why "configuration_serializer.data" ends the
  // expected list.
  EXPECT_EQ(serializer->data()["config_id"], "c-1");

  // The id comes from the store, so it is spliced into the expected text instead of being written
  // as a fixed number.
  const Value expected = Value::parse(R"([
    ["serializers.configuration", [null, {"config_id": "c-1", "connector": )" +
                                      std::to_string(connector.id) + R"(}, false]],
    ["configuration_serializer.is_valid", [true]],
    ["configuration_serializer.save", []],
    ["configuration_serializer.data", []]
  ])");
  EXPECT_EQ(names_and_arguments(log.calls()), expected);
  // The save reached the wrapped store.
  ASSERT_TRUE(store.configuration_with_pk(saved.pk).has_value());
  EXPECT_EQ(store.configuration_with_pk(saved.pk)->config_id, "c-1");
}

TEST_F(RecordingHostObjects, RaisesAPlannedFaultOfASerializerCallBeforeItReachesTheStore) {
  // The fault is tied to the serializer's save alone, so creating the serializer and validating it
  // still work.
  log.plan_fault(Fault{"connector_detail_serializer.save", 1, "DataLayerError", "disk full"});

  auto serializer =
      recording.host().serializers->connector_detail(&connector, Value::object(), true);
  ASSERT_TRUE(serializer->is_valid(true));
  EXPECT_THROW(serializer->save(), host::DataLayerError);
  // The connector was not stored beforehand, so an empty store shows that the wrapped save did not
  // run.
  EXPECT_TRUE(store.all_connectors().empty());
}

// The recording host the shared fixture loads the module from.
class RecordingHostOnPlatform : public ModuleTest {};

// Connector code the wrapped utilities hand out is wrapped in turn: its hooks are recorded and can
// be made to fail before the connector's own code sees them.
TEST_F(RecordingHostOnPlatform, RecordsTheConnectorCodeItHandsOut) {
  host::Connector ssh;
  ssh.name = "ssh";
  ssh.version = "1.0.0";
  // Takes over the stored form of the record, since the recorded argument is later compared with
  // to_value(ssh).
  ssh = add_connector(ssh);
  auto code = script_code(ssh);
  code->set_result("verify_health", Value{{"status", "Available"}});
  // Names a hook other than verify_health, so one instance shows both a hook that goes through and
  // one that is stopped.
  plan_fault("connector_code.on_delete_config", 1, "ConnectorError", "refused");

  auto instance = recording.host().utils->get_connector_instance("ssh", "1.0.0", ssh);
  EXPECT_EQ(instance->verify_health(Value{{"host", "a"}}, true), (Value{{"status", "Available"}}));
  EXPECT_THROW(instance->on_delete_config(Value{{"host", "a"}}), host::ConnectorError);

  const auto recorded = calls.calls();
  ASSERT_EQ(call_names(), (std::vector<std::string>{"utils.get_connector_instance",
                                                    "connector_code.verify_health",
                                                    "connector_code.on_delete_config"}));
  // A connector passed as an argument is logged as the mapping that to_value writes.
  EXPECT_EQ(recorded[0].arguments,
            Value::array({"ssh", "1.0.0", integrations::test_host::to_value(ssh)}));
  EXPECT_EQ(recorded[1].arguments, Value::array({Value{{"host", "a"}}, true}));
  // The faulted hook never reached the connector's code.
  ASSERT_EQ(code->calls().size(), 1U);
  EXPECT_EQ(code->calls()[0].hook, "verify_health");
}

TEST_F(RecordingHostOnPlatform, NamesABusTargetByItsAgentId) {
  const auto agent = add_agent("agent-9", false, "remote");
  const host::Host& h = recording.host();
  h.utils->broadcast_message(Value{{"a", 1}}, "health_check", "receive", "GET", agent);
  h.utils->broadcast_message(Value{{"a", 2}}, "health_check", "receive", std::nullopt,
                             std::nullopt);

  // Picks out the broadcasts by name, so other recorded calls would not shift the indexes below.
  const auto recorded = calls.calls_named("utils.broadcast_message");
  ASSERT_EQ(recorded.size(), 2U);
  // The agent is passed as a whole record but logged as "agent-9" alone. Without a method or
  // target, the log shows null in both places, as in the second call.
  EXPECT_EQ(recorded[0].arguments,
            Value::parse(R"([{"a":1},"health_check","receive","GET","agent-9"])"));
  EXPECT_EQ(recorded[1].arguments, Value::parse(R"([{"a":2},"health_check","receive",null,null])"));
  EXPECT_EQ(broadcasts().size(), 2U);  // both reached the platform's bus
}

TEST_F(RecordingHostTest, LeavesAMissingFacilityMissing) {
  const host::Host& h = recording.host();
  EXPECT_NE(h.settings, nullptr);
  EXPECT_NE(h.commands, nullptr);
  // A facility that the wrapped host lacks stays a null pointer. A recorder put in its place would
  // look present to a null check and have nothing to hand its calls on to.
  EXPECT_EQ(h.records, nullptr);
  EXPECT_EQ(h.utils, nullptr);
  EXPECT_EQ(h.views, nullptr);
  EXPECT_EQ(h.logger, nullptr);
}

}  // namespace
