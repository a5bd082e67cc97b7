// The embedded record serializers: create, update and partial update of configurations and
// connectors, refusal texts and details, the in-place update of the record built on, fresh
// renderings, execute-action requests and the configuration list.
#include "integrations/embedded_host/record_serializers.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/record_json.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::RecordSerializers;
using integrations::embedded_host::SqliteRecordStore;

// The clock stands still until a test moves `now`, so time stamps can be compared with exact
// numbers. Each `uuid4` call gives the same text, so it cannot tell two records apart.
class FixedRuntime final : public host::Runtime {
 public:
  std::string uuid4() override { return "00000000-0000-4000-8000-000000000000"; }
  std::int64_t now_seconds() override { return now; }
  std::string stack_trace() override { return {}; }
  // Public so that a test can advance the clock between two saves: adding 10 makes the next stamp
  // 1700000010.
  std::int64_t now = 1700000000;
};

// GoogleTest builds a new fixture for each test, so a test starts with an empty in-memory store
// plus the one agent and one connector saved here. Keys and counts do not leak from one test to
// the next.
class SerializersTest : public ::testing::Test {
 protected:
  // The agent has to be stored because the serializers look up the agent an input names and refuse
  // one that has no record.
  SerializersTest() {
    host::Agent agent{0, "agent-1", "Agent one", false};
    store.save_agent(agent);
    connector.name = "imap";
    connector.version = "1.0.0";
    connector.label = "IMAP";
    connector.agent = "agent-1";
    // Saving fills in `connector.id` through the reference; the inputs and look-ups in the tests
    // depend on that key.
    store.save_connector(connector);
  }

  // A complete input that is accepted as it stands. Tests change or drop a single key, so a
  // refusal can be traced to that change. It reads `connector.id`, so the connector must have been
  // saved first.
  Value configuration_input() const {
    return Value{{"config_id", "cfg-1"},      {"name", "Main"},
                 {"default", true},           {"config", {{"password", "s3cret"}}},
                 {"connector", connector.id}, {"agent", "agent-1"}};
  }

  // The refusal that `is_valid(true)` raises for this serializer.
  template <typename Serializer>
  static host::ValidationError refusal_of(Serializer& serializer) {
    // Only a validation error is caught and handed back, so the caller can check both its text and
    // its detail. An exception of another type passes through and fails the test.
    try {
      serializer.is_valid(true);
    } catch (const host::ValidationError& error) {
      return error;
    }
    // Reached when `is_valid(true)` returns without raising. Throwing here fails the test at once
    // instead of giving it an error that was never raised.
    throw std::logic_error("the input was accepted");
  }

  // Members are built in the order they are declared and destroyed in reverse. `serializers` is
  // made from `store` and `runtime`, so it has to stay below both.
  SqliteRecordStore store{":memory:"};
  FixedRuntime runtime;
  RecordSerializers serializers{store, runtime};
  host::Connector connector;
};

TEST_F(SerializersTest, ConfigurationCreateStoresAndRendersInFieldOrder) {
  auto serializer = serializers.configuration(nullptr, configuration_input(), false);
  ASSERT_TRUE(serializer->is_valid(true));
  const auto saved = serializer->save();
  ASSERT_NE(saved.pk, 0);

  const auto stored = store.configuration_with_pk(saved.pk);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->config_id, "cfg-1");
  EXPECT_EQ(stored->name, "Main");
  EXPECT_TRUE(stored->is_default);
  EXPECT_EQ(stored->config, (Value{{"password", "s3cret"}}));
  EXPECT_EQ(stored->connector, connector.id);
  EXPECT_EQ(stored->agent, "agent-1");
  EXPECT_EQ(stored->status, 1);
  EXPECT_TRUE(stored->remote_status.is_null());

  const Value expected = {{"id", saved.pk},
                          {"config_id", "cfg-1"},
                          {"name", "Main"},
                          {"default", true},
                          {"config", {{"password", "s3cret"}}},
                          {"connector", connector.id},
                          {"agent", "agent-1"},
                          {"status", 1},
                          {"remote_status", nullptr}};
  EXPECT_EQ(serializer->data(), expected);
}

TEST_F(SerializersTest, ConfigurationDefaultsAndAcceptedForms) {
  // The connector key is given as digit text and the flag as the text "false"; both must be
  // converted. `connector_name` and `id` are not for the caller to set and must be ignored without
  // a refusal.
  auto serializer = serializers.configuration(nullptr,
                                              Value{{"config_id", "cfg-2"},
                                                    {"connector", std::to_string(connector.id)},
                                                    {"default", "false"},
                                                    {"remote_status", {{"status", "in-progress"}}},
                                                    {"connector_name", "ignored"},
                                                    {"id", 999}},
                                              false);
  ASSERT_TRUE(serializer->is_valid(true));
  const auto saved = serializer->save();
  // The key comes from the store, so the 999 in the input has no effect.
  EXPECT_NE(saved.pk, 999);
  // A missing name becomes empty text and a missing `config` becomes an empty mapping, not null.
  EXPECT_EQ(saved.name, "");
  EXPECT_FALSE(saved.is_default);
  EXPECT_EQ(saved.config, Value::object());
  // The digit text in the input has become the number that the connector is stored under.
  EXPECT_EQ(saved.connector, connector.id);
  EXPECT_FALSE(saved.agent.has_value());
  EXPECT_EQ(saved.status, 1);
  EXPECT_EQ(saved.remote_status, (Value{{"status", "in-progress"}}));
}

TEST_F(SerializersTest, ConfigurationRefusalsNameTheFieldAndWhy) {
  struct Case {
    const char* change;  // what the input gets wrong
    Value input;
    std::string field;
    std::string complaint;
  };
  auto with = [&](const std::string& key, Value value) {
    auto input = configuration_input();
    input[key] = std::move(value);
    return input;
  };
  auto without = [&](const std::string& key) {
    auto input = configuration_input();
    input.erase(key);
    return input;
  };
  const std::vector<Case> cases = {
      {.change = "no config_id",
       .input = without("config_id"),
       .field = "config_id",
       .complaint = "This field is required."},
      {.change = "blank config_id",
       .input = with("config_id", ""),
       .field = "config_id",
       .complaint = "This field may not be blank."},
      {.change = "none config_id",
       .input = with("config_id", nullptr),
       .field = "config_id",
       .complaint = "This field may not be null."},
      {.change = "no connector",
       .input = without("connector"),
       .field = "connector",
       .complaint = "This field is required."},
      {.change = "unknown connector",
       .input = with("connector", "7"),
       .field = "connector",
       .complaint = "Invalid pk \"7\" - object does not exist."},
      {.change = "text connector",
       .input = with("connector", "abc"),
       .field = "connector",
       .complaint = "Incorrect type. Expected pk value, received text."},
      {.change = "unknown agent",
       .input = with("agent", "agent-9"),
       .field = "agent",
       .complaint = "Object with agent_id=agent-9 does not exist."},
      {.change = "status 5",
       .input = with("status", 5),
       .field = "status",
       .complaint = "\"5\" is not a valid choice."},
      {.change = "default maybe",
       .input = with("default", "maybe"),
       .field = "default",
       .complaint = "Must be a valid boolean."},
      {.change = "config a list",
       .input = with("config", Value::array({"s3cret"})),
       .field = "config",
       .complaint = "Expected a mapping but got a list."},
      {.change = "config text",
       .input = with("config", "s3cret"),
       .field = "config",
       .complaint = "Expected a mapping but got text."},
      {.change = "remote_status text",
       .input = with("remote_status", "failed"),
       .field = "remote_status",
       .complaint = "Expected a mapping but got text."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.change);
    auto serializer = serializers.configuration(nullptr, test.input, false);
    const auto error = refusal_of(*serializer);
    EXPECT_NE(std::string(error.what()).find(test.field + ": " + test.complaint), std::string::npos)
        << error.what();
    EXPECT_EQ(error.detail()[test.field], Value::array({test.complaint}));
    EXPECT_EQ(error.detail().size(), 1u) << error.detail().dump();
    EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos);
    EXPECT_EQ(error.detail().dump().find("s3cret"), std::string::npos);

    auto quiet = serializers.configuration(nullptr, test.input, false);
    EXPECT_FALSE(quiet->is_valid(false));
    EXPECT_THROW(quiet->save(), std::logic_error);
  }
  EXPECT_TRUE(store.all_configurations().empty());
}

TEST_F(SerializersTest, EveryRefusedFieldIsReported) {
  auto serializer = serializers.configuration(
      nullptr, Value{{"config", {{"password", "s3cret"}}}, {"connector", "7"}, {"status", "x"}},
      false);
  const auto error = refusal_of(*serializer);
  EXPECT_EQ(std::string(error.what()),
            "config_id: This field is required. connector: Invalid pk \"7\" - object does not "
            "exist. status: A valid integer is required.");
  EXPECT_EQ(error.detail(), Value({{"config_id", {"This field is required."}},
                                   {"connector", {"Invalid pk \"7\" - object does not exist."}},
                                   {"status", {"A valid integer is required."}}}));

  auto not_a_mapping = serializers.configuration(nullptr, Value::array({"s3cret"}), false);
  const auto whole = refusal_of(*not_a_mapping);
  EXPECT_EQ(
      whole.detail(),
      Value::parse(R"({"non_field_errors":["Invalid data. Expected a mapping but got a list."]})"));
  EXPECT_EQ(std::string(whole.what()).find("s3cret"), std::string::npos);
}

TEST_F(SerializersTest, ConfigurationUpdateChangesTheInstanceInPlace) {
  auto created = serializers.configuration(nullptr, configuration_input(), false);
  ASSERT_TRUE(created->is_valid(true));
  host::Configuration instance = created->save();
  instance.prefetched_objects_cache = Value{{"connector", "cached"}};

  // Partial: only the given keys are checked and applied.
  auto partial = serializers.configuration(
      &instance, Value{{"name", "Renamed"}, {"remote_status", Value::object()}}, true);
  ASSERT_TRUE(partial->is_valid(true));
  const auto saved = partial->save();
  EXPECT_EQ(instance.name, "Renamed");
  EXPECT_EQ(instance.remote_status, Value::object());
  EXPECT_EQ(instance.config_id, "cfg-1");
  EXPECT_EQ(instance.config, (Value{{"password", "s3cret"}}));
  EXPECT_EQ(instance.prefetched_objects_cache, (Value{{"connector", "cached"}}));
  EXPECT_EQ(saved.pk, instance.pk);
  EXPECT_EQ(store.configuration_with_pk(instance.pk)->name, "Renamed");
  EXPECT_EQ(store.all_configurations().size(), 1u);

  // Not partial: the required fields must be given; the others keep their values.
  auto missing = serializers.configuration(&instance, Value{{"name", "Again"}}, false);
  EXPECT_EQ(
      refusal_of(*missing).detail(),
      Value::parse(
          R"({"config_id":["This field is required."],"connector":["This field is required."]})"));
  EXPECT_EQ(instance.name, "Renamed");

  auto full = serializers.configuration(
      &instance,
      Value{{"config_id", "cfg-1"}, {"connector", connector.id}, {"status", 0}, {"agent", nullptr}},
      false);
  ASSERT_TRUE(full->is_valid(true));
  full->save();
  const auto stored = store.configuration_with_pk(instance.pk);
  EXPECT_EQ(stored->status, 0);
  EXPECT_FALSE(stored->agent.has_value());
  EXPECT_EQ(stored->name, "Renamed");
  EXPECT_TRUE(stored->is_default);
  EXPECT_EQ(instance.status, 0);
}

TEST_F(SerializersTest, DataIsAFreshMappingAtEveryCall) {
  auto serializer = serializers.configuration(nullptr, configuration_input(), false);
  ASSERT_TRUE(serializer->is_valid(true));
  serializer->save();
  // The rendering is changed at the top level and inside `config`. A shallow copy would pass the
  // first check below but let "masked" through in the second.
  auto first = serializer->data();
  first["connector_name"] = "imap";
  first["config"]["password"] = "masked";
  const auto second = serializer->data();
  EXPECT_FALSE(second.contains("connector_name"));
  EXPECT_EQ(second["config"]["password"], "s3cret");
  // The change to the rendering must not reach the stored record either.
  EXPECT_EQ(store.all_configurations()[0].config["password"], "s3cret");

  // Built on a record alone, it renders the record as it is at each call.
  host::Configuration record = store.all_configurations()[0];
  // `std::nullopt` means there is no input at all, which is not the same as an empty mapping. The
  // serializer reads the record through the pointer, so the record has to outlive `view`.
  auto view = serializers.configuration(&record, std::nullopt, false);
  EXPECT_EQ(view->data()["name"], "Main");
  // Changed in memory only and not saved, so the next rendering must come from the record and not
  // from the store or an earlier result.
  record.name = "Changed";
  EXPECT_EQ(view->data()["name"], "Changed");
  // With no input there is nothing to judge. That is a misuse by the caller, so it raises
  // `std::logic_error` and not a validation error.
  EXPECT_THROW(view->is_valid(true), std::logic_error);
}

TEST_F(SerializersTest, ConfigurationListRendersEachInOrder) {
  std::vector<host::Configuration> records;
  // "b" is stored before "a", so sorting by `config_id` would swap the two and fail the checks
  // below.
  for (const char* id : {"b", "a"}) {
    auto input = configuration_input();
    input["config_id"] = id;
    auto serializer = serializers.configuration(nullptr, input, false);
    ASSERT_TRUE(serializer->is_valid(true));
    records.push_back(serializer->save());
  }
  const auto rendered = serializers.configurations(records)->data();
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0]["config_id"], "b");
  EXPECT_EQ(rendered[1]["config_id"], "a");
  EXPECT_EQ(rendered[0]["id"], records[0].pk);
  // No records must render as an empty list, not as null.
  EXPECT_EQ(serializers.configurations({})->data(), Value::array());
}

TEST_F(SerializersTest, ConnectorCreateNeedsNameAndVersionAndLabelsByName) {
  auto serializer = serializers.connector_detail(nullptr,
                                                 Value{{"name", "smtp"},
                                                       {"version", "2.1"},
                                                       {"agent", "agent-1"},
                                                       {"status", "In-Progress"},
                                                       {"rpm_full_name", nullptr},
                                                       {"rbac_info", {{"ignored", true}}}},
                                                 true);
  ASSERT_TRUE(serializer->is_valid(true));
  const auto saved = serializer->save();
  const auto stored = store.get_connector_by_id(saved.id);
  EXPECT_EQ(stored.label, "smtp");
  EXPECT_EQ(stored.status, "In-Progress");
  EXPECT_EQ(stored.rpm_full_name, "");
  EXPECT_TRUE(stored.active);
  const auto rendered = serializer->data();
  // Every field of the record, in the order of its own mapping form.
  std::vector<std::string> keys;
  for (const auto& [key, value] : rendered.items()) keys.push_back(key);
  std::vector<std::string> record_keys;
  const Value record = stored;
  for (const auto& [key, value] : record.items()) record_keys.push_back(key);
  EXPECT_EQ(keys, record_keys);
  EXPECT_EQ(rendered["agent"], "agent-1");

  for (bool partial : {false, true}) {
    auto nameless = serializers.connector_detail(nullptr, Value{{"version", "1"}}, partial);
    EXPECT_EQ(refusal_of(*nameless).detail(),
              Value::parse(R"({"name":["This field is required."]})"));
    auto blank =
        serializers.connector_detail(nullptr, Value{{"name", "x"}, {"version", ""}}, partial);
    EXPECT_EQ(refusal_of(*blank).detail(),
              Value::parse(R"({"version":["This field may not be blank."]})"));
  }
}

TEST_F(SerializersTest, ConnectorUpdateKeepsWhatTheInputDoesNotGive) {
  // Gives the record content that differs from the default, so an update that reset missing fields
  // would be noticed. The connector has its key already, so this save updates it.
  connector.metadata = Value{{"ingestion_modes", {"notification"}}};
  store.save_connector(connector);
  for (bool partial : {false, true}) {
    SCOPED_TRACE(partial);
    host::Connector instance = store.get_connector_by_id(connector.id);
    // The first pass gives 1 and the second 0, so `active` ends as `!partial`. Name and version
    // are missing even in the whole update: unlike a configuration's required fields, they are
    // taken from the record.
    auto serializer =
        serializers.connector_detail(&instance, Value{{"active", partial ? 0 : 1}}, partial);
    ASSERT_TRUE(serializer->is_valid(true));
    serializer->save();
    EXPECT_EQ(instance.active, !partial);
    EXPECT_EQ(instance.name, "imap");
    EXPECT_EQ(instance.label, "IMAP");
    const auto stored = store.get_connector_by_id(connector.id);
    EXPECT_EQ(stored.active, !partial);
    EXPECT_EQ(stored.metadata, connector.metadata);
    EXPECT_EQ(stored.agent, "agent-1");
  }
}

TEST_F(SerializersTest, ConnectorUpdateDoesNotUndoCountChangesMadeMeanwhile) {
  host::Connector instance = store.get_connector_by_id(connector.id);
  // The store now holds a count of 2 while `instance` still holds 0. Writing the held record back
  // whole would lose the two.
  store.add_to_config_count(connector.id, 2);  // configurations created while the record is held
  auto serializer = serializers.connector_detail(&instance, Value{{"active", false}}, true);
  ASSERT_TRUE(serializer->is_valid(true));
  serializer->save();
  EXPECT_EQ(store.get_connector_by_id(connector.id).config_count, 2);
  // The save also brings the held record up to date, from 0 to 2.
  EXPECT_EQ(instance.config_count, 2);

  // A count that the input names is meant to be written, so here 9 replaces 2.
  auto explicit_count = serializers.connector_detail(&instance, Value{{"config_count", 9}}, true);
  ASSERT_TRUE(explicit_count->is_valid(true));
  explicit_count->save();
  EXPECT_EQ(store.get_connector_by_id(connector.id).config_count, 9);
}

TEST_F(SerializersTest, ASaveOfAConnectorDeletedSinceItWasReadLeavesItDeleted) {
  struct Case {
    const char* name;
    Value input;
    bool partial;
  };
  const std::vector<Case> cases{
      {.name = "partial", .input = Value{{"active", false}}, .partial = true},
      {.name = "whole", .input = Value{{"label", "Mail"}}, .partial = false},
      {.name = "with its count", .input = Value{{"config_count", 4}}, .partial = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Connector held = connector;
    held.id = 0;
    store.save_connector(held);
    host::Connector instance = held;
    auto serializer = serializers.connector_detail(&instance, c.input, c.partial);
    ASSERT_TRUE(serializer->is_valid(true));
    store.delete_connector(held.id);

    EXPECT_THROW(serializer->save(), host::Connector::DoesNotExist);

    EXPECT_FALSE(store.connector_exists(held.id));
    EXPECT_EQ(instance.label, held.label);
    EXPECT_EQ(instance.active, held.active);
    EXPECT_EQ(instance.config_count, held.config_count);
  }
}

TEST_F(SerializersTest, ASaveOfAConfigurationDeletedSinceItWasReadLeavesItDeleted) {
  for (bool partial : {true, false}) {
    SCOPED_TRACE(partial);
    auto created = serializers.configuration(nullptr, configuration_input(), false);
    ASSERT_TRUE(created->is_valid(true));
    host::Configuration instance = created->save();
    // The input is complete, so it passes as a whole update as well as a partial one. The new name
    // shows whether a failed save changed `instance`.
    Value input = configuration_input();
    input["name"] = "Renamed";
    auto serializer = serializers.configuration(&instance, input, partial);
    ASSERT_TRUE(serializer->is_valid(true));
    // Asserted because the rest proves nothing unless the record was really there and is now gone.
    ASSERT_TRUE(store.delete_configuration(instance.pk));

    EXPECT_THROW(serializer->save(), host::Configuration::DoesNotExist);

    EXPECT_FALSE(store.configuration_with_pk(instance.pk).has_value());
    EXPECT_EQ(instance.name, "Main");
  }
}

TEST_F(SerializersTest, TruthValuesAreJudgedOneWay) {
  // True and false take turns, so from the second entry on each save has to change what the one
  // before left in the store.
  const std::vector<std::pair<Value, bool>> accepted = {
      {true, true},   {false, false},   {1, true},   {0, false},
      {"true", true}, {"False", false}, {"1", true}, {"0", false}};
  for (const auto& [value, expected] : accepted) {
    SCOPED_TRACE(value.dump());
    host::Connector instance = store.get_connector_by_id(connector.id);
    auto serializer = serializers.connector_detail(&instance, Value{{"system", value}}, true);
    ASSERT_TRUE(serializer->is_valid(true));
    EXPECT_EQ(serializer->save().system, expected);
  }
  // Only 0 and 1 count among numbers, so 2 and 0.5 are refused. Empty text, null and an empty list
  // are refused too and not read as false.
  for (const Value& value :
       {Value(2), Value("yes!"), Value(""), Value(nullptr), Value(0.5), Value::array()}) {
    SCOPED_TRACE(value.dump());
    host::Connector instance = store.get_connector_by_id(connector.id);
    auto serializer = serializers.connector_detail(&instance, Value{{"active", value}}, true);
    EXPECT_FALSE(serializer->is_valid(false));
  }
}

TEST_F(SerializersTest, ConnectorRefusalsNameTheField) {
  struct Case {
    Value input;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {.input = {{"agent", "agent-9"}},
       .detail = R"({"agent":["Object with agent_id=agent-9 does not exist."]})"},
      {.input = {{"metadata", nullptr}},
       .detail = R"({"metadata":["This field may not be null."]})"},
      {.input = {{"config_schema", Value::array()}},
       .detail = R"({"config_schema":["Expected a mapping but got a list."]})"},
      {.input = {{"config_count", "many"}},
       .detail = R"({"config_count":["A valid integer is required."]})"},
      {.input = {{"playbook_collections", Value::object()}},
       .detail = R"({"playbook_collections":["Expected a list but got a mapping."]})"},
      {.input = {{"label", 5}}, .detail = R"({"label":["Expected text but got a number."]})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input.dump());
    host::Connector instance = store.get_connector_by_id(connector.id);
    auto serializer = serializers.connector_detail(&instance, test.input, true);
    EXPECT_EQ(refusal_of(*serializer).detail(), Value::parse(test.detail));
  }
  EXPECT_EQ(store.get_connector_by_id(connector.id).agent, "agent-1");
}

TEST_F(SerializersTest, ExecuteActionAlwaysCreatesAStampedRequest) {
  const Value input = {{"connector", connector.id},
                       {"configuration", "cfg-1"},
                       {"agent", "agent-1"},
                       {"remote_status", "in-progress"},
                       {"action", "execute_action"},
                       {"request_payload", {{"operation", "send"}, {"extra", 1}}},
                       {"modified", 5},
                       {"id", 77}};
  auto first = serializers.execute_action(input);
  ASSERT_TRUE(first->is_valid(true));
  const auto saved = first->save();
  runtime.now += 10;
  auto second = serializers.execute_action(input);
  ASSERT_TRUE(second->is_valid(true));
  const auto later = second->save();

  EXPECT_NE(saved.id, later.id);
  EXPECT_EQ(saved.modified, 1700000000);
  EXPECT_EQ(later.modified, 1700000010);
  const Value expected = {{"id", saved.id},
                          {"connector", connector.id},
                          {"configuration", "cfg-1"},
                          {"agent", "agent-1"},
                          {"remote_status", "in-progress"},
                          {"action", "execute_action"},
                          {"request_payload", {{"operation", "send"}, {"extra", 1}}},
                          {"result", nullptr},
                          {"modified", 1700000000}};
  EXPECT_EQ(first->data(), expected);
  EXPECT_EQ(store.all_execute_actions().size(), 2u);

  auto bare = serializers.execute_action(Value{{"agent", "agent-1"}, {"connector", nullptr}});
  ASSERT_TRUE(bare->is_valid(true));
  EXPECT_FALSE(bare->save().connector.has_value());

  auto refused = serializers.execute_action(Value{{"connector", "abc"}});
  EXPECT_EQ(refusal_of(*refused).detail(),
            Value::parse(R"({"connector":["Incorrect type. Expected pk value, received text."]})"));
  EXPECT_THROW(refused->save(), std::logic_error);
}

}  // namespace
