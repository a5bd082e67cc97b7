// The scripted command runner and connector code that stand in for a real node in the tests.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"

#include <gtest/gtest.h>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::test_host::ScriptedCommandRunner;
using integrations::test_host::ScriptedConnectorCode;

// Covers the four ways a command can be met: by a long prefix, by a shorter one, by a refusal to
// start, and by no script at all.
TEST(ScriptedCommandRunner, AnswersFromTheLongestMatchingPrefix) {
  ScriptedCommandRunner runner;
  runner.answer({"sudo"}, {"any sudo", "", 0});
  runner.answer({"sudo", "/bin/yum", "remove"}, {"", "No match for argument", 1});
  runner.refuse_start({"rpm"}, "cannot start 'rpm': No such file or directory");

  // Both the one-word and the three-word prefix match this command, and the three-word answer
  // wins. The install command below shares only "sudo" with the scripts and gets the general
  // answer.
  const auto removal = runner.run({"sudo", "/bin/yum", "remove", "tarvo-connector-x-1.0.0", "-y"});
  EXPECT_EQ(removal.error_output, "No match for argument");
  EXPECT_EQ(removal.exit_status, 1);
  EXPECT_EQ(runner.run({"sudo", "/bin/yum", "install"}).standard_output, "any sudo");
  EXPECT_THROW(runner.run({"rpm", "-qia"}), host::CommandStartError);

  // A command without a script succeeds silently with empty output, so a forgotten answer looks
  // like a success and not like an error.
  const auto unknown = runner.run({"ls"});
  EXPECT_EQ(unknown.standard_output, "");
  EXPECT_EQ(unknown.error_output, "");
  EXPECT_EQ(unknown.exit_status, 0);

  // The log keeps full argument lists in the order run, including the rpm command that never
  // started and the unscripted ls.
  EXPECT_EQ(runner.commands_run(),
            (std::vector<std::vector<std::string>>{
                {"sudo", "/bin/yum", "remove", "tarvo-connector-x-1.0.0", "-y"},
                {"sudo", "/bin/yum", "install"},
                {"rpm", "-qia"},
                {"ls"}}));
}

// The second script replaces the refusal as well as any output, so a test can let a command fail
// to start first and succeed later.
TEST(ScriptedCommandRunner, ReplacesTheAnswerOfAPrefixGivenAgain) {
  ScriptedCommandRunner runner;
  runner.refuse_start({"rpm", "-qia"}, "no rpm");
  runner.answer({"rpm", "-qia"}, {"listing", "", 0});
  EXPECT_EQ(runner.run({"rpm", "-qia"}).standard_output, "listing");
}

TEST(ScriptedConnectorCode, KeepsCopiesOfWhatEachHookReceived) {
  ScriptedConnectorCode code;
  Value config{{"password", "clear"}};
  code.on_add_config(config, true);
  config["password"] = "changed later";
  code.on_update_config(Value{{"a", 1}}, Value{{"a", 2}}, false);

  const auto calls = code.calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].hook, "on_add_config");
  EXPECT_EQ(calls[0].arguments, Value::parse(R"([{"password":"clear"},true])"));
  EXPECT_EQ(calls[1].arguments, Value::parse(R"([{"a":1},{"a":2},false])"));
  EXPECT_EQ(code.calls_of("on_update_config").size(), 1U);
}

TEST(ScriptedConnectorCode, ReturnsOrRaisesAsScriptedPerHook) {
  ScriptedConnectorCode code;
  // Without a script the health hook returns an empty mapping.
  EXPECT_EQ(code.verify_health(Value::object(), true), Value::object());
  code.set_result("verify_health", Value{{"status", "Available"}});
  EXPECT_EQ(code.verify_health(Value::object(), true), (Value{{"status", "Available"}}));

  code.set_error("on_delete_config", "ConnectorError", "cannot reach the server");
  try {
    code.on_delete_config(Value::object());
    // Needed because a hook that returned normally would otherwise skip the catch block and let
    // the test pass.
    ADD_FAILURE() << "the hook did not raise";
  } catch (const host::ConnectorError& error) {
    EXPECT_STREQ(error.what(), "cannot reach the server");
  }
  EXPECT_EQ(code.calls_of("on_delete_config").size(), 1U);     // recorded although it raised
  EXPECT_NO_THROW(code.on_add_config(Value::object(), true));  // other hooks are untouched

  // A result without a value clears the scripted error, so the hook returns normally again.
  code.set_result("on_delete_config");
  EXPECT_NO_THROW(code.on_delete_config(Value::object()));
}

TEST(ScriptedConnectorCode, RefusesUnknownHooksAndErrorTypes) {
  ScriptedConnectorCode code;
  EXPECT_THROW(code.set_result("on_health", Value::object()), std::invalid_argument);
  EXPECT_THROW(code.set_error("verify_health", "Oops", "x"), std::invalid_argument);
  // The refused scripts left nothing behind: the hook still gives its default.
  EXPECT_EQ(code.verify_health(Value::object(), true), Value::object());
}

}  // namespace
