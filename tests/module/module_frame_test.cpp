// The module frame: loading (what it requires, what it reads, what it keeps), the dispatch rule
// and the two record look-ups.
#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::ConnectorsModule;
using integrations::connectors::RemoteOperations;
using integrations::connectors::SelfOperations;

// Tests start from a store that already holds these two configurations and from an empty call
// record, so what they find in the record afterwards comes from their own body.
class ModuleFrameTest : public ModuleTest {
 protected:
  // Configurations for the look-ups: the first one's config_id is digits, so it can be confused
  // with a primary key.
  void SetUp() override {
    digits = add_configuration(configuration_named("42"));
    uuid = add_configuration(configuration_named("0b7c4f1e-3a52-4c8e-9d21-6f0a8e5b7c33"));
    // Anything the two additions left in the record is dropped here. Tests that expect an empty
    // record, or exactly one entry, would otherwise count the set-up as well.
    calls.clear();
  }

  // No pk is set here, so a test that needs the key must take it from the configuration
  // add_configuration returns.
  static host::Configuration configuration_named(std::string config_id) {
    host::Configuration configuration;
    configuration.config_id = std::move(config_id);
    configuration.name = "config " + configuration.config_id;
    configuration.agent = "self-agent";
    return configuration;
  }

  // Kept as returned by add_configuration, because the look-up cases are built from the pk and
  // config_id of these copies.
  host::Configuration digits;
  host::Configuration uuid;
};

TEST_F(ModuleFrameTest, DispatchesToTheLocalClassForNoAgentOrALocalOneAndNewObjectsEachTime) {
  const auto remote_agent = add_agent("agent-remote", false, "remote");
  const auto local_agent = add_agent("agent-local", true, "local");
  struct Case {
    const char* label;
    std::optional<host::Agent> agent;
    bool local;
  };
  const Case cases[] = {
      {.label = "no agent", .agent = std::nullopt, .local = true},
      {.label = "a local agent", .agent = local_agent, .local = true},
      {.label = "a remote agent", .agent = remote_agent, .local = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto first = module->identify_executable_class(c.agent);
    auto second = module->identify_executable_class(c.agent);
    EXPECT_EQ(std::holds_alternative<SelfOperations>(first), c.local);
    EXPECT_EQ(first.index(), second.index());
    std::visit([&](const auto& operations) { EXPECT_EQ(&operations.module(), module.get()); },
               first);
  }
  EXPECT_TRUE(calls.calls().empty());  // dispatch reads nothing from the host
}

// The look-up goes by the agent id "agent-remote", not by the name "remote". An unknown id gives
// an empty optional rather than an exception.
TEST_F(ModuleFrameTest, FindsAnAgentByItsAgentIdOrNone) {
  add_agent("agent-remote", false, "remote");
  const auto found = module->get_agent_obj("agent-remote");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "remote");
  EXPECT_FALSE(found->is_local);
  EXPECT_FALSE(module->get_agent_obj("agent-unknown").has_value());
}

TEST_F(ModuleFrameTest, LooksUpDigitsByPrimaryKeyAndAnyOtherTextByConfigId) {
  struct Case {
    std::string pk;
    const char* call;  // the one store call expected, or "" for none
    // For a primary key the text has become a number by the time the store is asked: pk "42" is
    // expected as the argument 42, while a config_id is passed on as text.
    Value arguments;
    std::optional<std::string> found;  // config_id of the configuration returned
  };
  // Text counts as a key when it is digits throughout, so the empty text and " 42" with its
  // leading space go to the config_id look-up. The first case relies on neither stored
  // configuration having been given primary key 42. Twenty nines exceed even the largest unsigned
  // 64-bit number, 18446744073709551615, so there is no key to ask for.
  const std::vector<Case> cases{
      // "42" is some configuration's config_id, yet only primary key 42 is looked for.
      {"42", "records.configuration_with_pk", Value::array({42}), std::nullopt},
      {std::to_string(uuid.pk), "records.configuration_with_pk", Value::array({uuid.pk}),
       uuid.config_id},
      {"", "records.first_configuration_with_config_id", Value::array({""}), std::nullopt},
      {uuid.config_id, "records.first_configuration_with_config_id", Value::array({uuid.config_id}),
       uuid.config_id},
      {"6f1d2c3b-0000-4000-8000-000000000000", "records.first_configuration_with_config_id",
       Value::array({"6f1d2c3b-0000-4000-8000-000000000000"}), std::nullopt},
      {" 42", "records.first_configuration_with_config_id", Value::array({" 42"}), std::nullopt},
      // Beyond any key the store can hold: it names no configuration, and nothing is asked.
      {"99999999999999999999", "", Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pk '" + c.pk + "'");
    calls.clear();
    const auto found = module->get_configuration_obj(c.pk);
    EXPECT_EQ(found.has_value(), c.found.has_value());
    // Presence was compared just above. Both sides are tested again so that a mismatch is reported
    // there instead of dereferencing an empty optional here.
    if (found.has_value() && c.found.has_value()) {
      EXPECT_EQ(found->config_id, *c.found);
    }
    const auto recorded = calls.calls();
    // The first character is tested because comparing a const char* with "" would compare
    // addresses, not text.
    if (*c.call == '\0') {
      EXPECT_TRUE(recorded.empty());
      continue;
    }
    // An assertion rather than an expectation, since recorded[0] must not be read from an empty
    // list.
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0].name, c.call);
    EXPECT_EQ(recorded[0].arguments, c.arguments);
  }
}

// A pk of another type is refused before the store is asked. The number 42 is refused although the
// text "42" is accepted, and an array holding a text is not unwrapped.
TEST_F(ModuleFrameTest, RefusesAPkThatIsNotText) {
  for (const Value& pk : {Value(42), Value(nullptr), Value::array({"42"})}) {
    EXPECT_THROW(module->get_configuration_obj(pk), std::invalid_argument) << pk.dump();
  }
  EXPECT_TRUE(calls.calls().empty());
}

TEST_F(ModuleFrameTest, LetsDataLayerFailuresOfTheLookUpsReachTheCaller) {
  // Each fault is set for the first call of one store function. "7" is digits and meets the first,
  // "abc" meets the second, and the agent look-up meets the third.
  plan_fault("records.configuration_with_pk", 1, "DataLayerError", "store unavailable");
  plan_fault("records.first_configuration_with_config_id", 1, "DataLayerError", "store gone");
  plan_fault("records.first_agent", 1, "DataLayerError", "store down");
  EXPECT_THROW(module->get_configuration_obj("7"), host::DataLayerError);
  EXPECT_THROW(module->get_configuration_obj("abc"), host::DataLayerError);
  EXPECT_THROW(module->get_agent_obj("self-agent"), host::DataLayerError);
}

// Every facility bound at load, one at a time missing.
TEST_F(ModuleFrameTest, FailsToLoadWholeWhenAnyFacilityIsMissing) {
  struct Case {
    const char* facility;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*remove)(host::Host&);
  };
  const Case cases[] = {
      {"runtime", [](host::Host& h) { h.runtime = nullptr; }},
      {"files", [](host::Host& h) { h.files = nullptr; }},
      {"commands", [](host::Host& h) { h.commands = nullptr; }},
      {"threads", [](host::Host& h) { h.threads = nullptr; }},
      {"annotations", [](host::Host& h) { h.annotations = nullptr; }},
      {"audit", [](host::Host& h) { h.audit = nullptr; }},
      {"logger", [](host::Host& h) { h.logger = nullptr; }},
      {"constants", [](host::Host& h) { h.constants = nullptr; }},
      {"settings", [](host::Host& h) { h.settings = nullptr; }},
      {"records", [](host::Host& h) { h.records = nullptr; }},
      {"serializers", [](host::Host& h) { h.serializers = nullptr; }},
      {"utils", [](host::Host& h) { h.utils = nullptr; }},
      {"rest", [](host::Host& h) { h.rest = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facility);
    // A fresh copy of the full host for each case, so exactly one facility is missing at a time.
    host::Host incomplete = platform.host();
    c.remove(incomplete);
    integrations::test_host::CallLog log;
    // The incomplete table is wrapped in a recording host of its own, with its own log, so the
    // fixture's record stays out of it.
    integrations::test_host::RecordingHost partial(incomplete, log);
    EXPECT_THROW(ConnectorsModule loaded(partial.host()), host::ModuleLoadError);
  }
}

TEST_F(ModuleFrameTest, LoadsWithoutTheInstallRoutineWhichIsLookedUpOnlyWhenUsed) {
  host::Host without_views = platform.host();
  // Unlike the facilities in the test above, views may be null at load.
  without_views.views = nullptr;
  EXPECT_NO_THROW(ConnectorsModule loaded(without_views));
}

TEST_F(ModuleFrameTest, FailsToLoadWhenTheSettingsHaveNoSelfId) {
  platform.settings().erase("SELF_ID");
  EXPECT_THROW(ConnectorsModule loaded(recording.host()), host::ModuleLoadError);
}

TEST_F(ModuleFrameTest, FailsToLoadWhenSelfIdCannotBeReadForTheSecondClass) {
  // The first read of SELF_ID succeeds and the second fails. The caller still sees
  // ModuleLoadError, not the MissingNameError raised underneath.
  plan_fault("settings.get", 2, "MissingNameError", "SELF_ID");
  EXPECT_THROW(ConnectorsModule loaded(recording.host()), host::ModuleLoadError);
}

TEST_F(ModuleFrameTest, ReadsNothingButSelfIdOncePerClassWhileLoading) {
  ConnectorsModule loaded(recording.host());

  const Value self_id_read = Value::array({"SELF_ID"});
  const auto recorded = calls.calls();
  // The whole sequence of names is compared, so one extra read of any kind fails the test. It is
  // an assertion because the two entries are indexed next.
  ASSERT_EQ(calls.call_names(), (std::vector<std::string>{"settings.get", "settings.get"}));
  EXPECT_EQ(recorded[0].arguments, self_id_read);
  EXPECT_EQ(recorded[1].arguments, self_id_read);
  EXPECT_TRUE(platform.bus().messages().empty());
  EXPECT_TRUE(platform.threads().started().empty());
}

TEST_F(ModuleFrameTest, KeepsTheSelfIdReadAtLoadAfterTheSettingChanges) {
  // The fixture's module was loaded before this change and must keep answering with the old value.
  // The module loaded below reads the setting anew and gets the new one.
  platform.settings().set("SELF_ID", "renamed-agent");
  EXPECT_EQ(module->self_operations_default_agent(), "self-agent");
  EXPECT_EQ(module->remote_operations_default_agent(), "self-agent");

  ConnectorsModule reloaded(recording.host());
  EXPECT_EQ(reloaded.self_operations_default_agent(), "renamed-agent");
  EXPECT_EQ(reloaded.remote_operations_default_agent(), "renamed-agent");
}

}  // namespace
