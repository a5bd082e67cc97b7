// Records as Values: the field names and order of each mapping, the way back, and the refusals
// that name the field at fault.
#include "integrations/test_host/record_values.hpp"

#include <gtest/gtest.h>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::test_host::configuration_from_value;
using integrations::test_host::connector_from_value;
using integrations::test_host::RecordValueError;
using integrations::test_host::to_value;

TEST(RecordValues, WritesAConfigurationUnderItsSystemFieldNames) {
  host::Configuration configuration;
  configuration.pk = 4;
  configuration.config_id = "c-1";
  configuration.name = "main";
  configuration.is_default = true;
  configuration.config = Value{{"server", "a"}};
  configuration.connector = 9;
  configuration.remote_status = Value{{"status", "finished"}};

  // is_default appears under the name "default". The agent and status fields were not set above:
  // an absent agent is written as null and status shows its default of 1. The unset prefetch cache
  // is left out altogether.
  EXPECT_EQ(to_value(configuration),
            Value::parse(
                R"({"pk":4,"config_id":"c-1","name":"main","default":true,"config":{"server":"a"},)"
                R"("connector":9,"agent":null,"status":1,"remote_status":{"status":"finished"}})"));
}

TEST(RecordValues, ReadsAConfigurationsCountedStateButNeverWritesIt) {
  // With no "counted" field given, the configuration reads as counted.
  EXPECT_TRUE(configuration_from_value(Value{{"config_id", "c-1"}}).counted);
  const host::Configuration uncounted =
      configuration_from_value(Value{{"config_id", "c-1"}, {"counted", false}});
  EXPECT_FALSE(uncounted.counted);
  // Since the field is not written, a false value does not survive a round trip: writing this
  // record and reading it back gives counted as true.
  EXPECT_FALSE(to_value(uncounted).contains("counted"));
  EXPECT_THROW(configuration_from_value(Value{{"counted", "no"}}), RecordValueError);
}

TEST(RecordValues, KeepsAnAbsentPrefetchCacheApartFromOneHoldingNone) {
  host::Configuration configuration;
  EXPECT_FALSE(to_value(configuration).contains("prefetched_objects_cache"));
  // An optional that holds a null Value, which is not the same as an empty optional.
  configuration.prefetched_objects_cache = Value(nullptr);
  EXPECT_TRUE(to_value(configuration).contains("prefetched_objects_cache"));
  // Tests that the optional is filled, not what it holds, so a null read back from the mapping
  // still passes.
  EXPECT_TRUE(configuration_from_value(to_value(configuration)).prefetched_objects_cache);
}

TEST(RecordValues, ReadsBackWhatItWrote) {
  host::Connector connector;
  connector.id = 12;
  connector.name = "ssh";
  connector.version = "1.0.0";
  connector.agent = "agent-2";
  connector.remote_status = Value{{"status", "in-progress"}, {"message", nullptr}};
  // Differs from the default of true, so a reader that skipped the field would be noticed.
  connector.active = false;
  connector.metadata = Value{{"ingestion_modes", Value::array({"notification"})}};
  connector.config_count = 3;
  connector.playbook_collections = Value::array({Value{{"@id", "/api/3/x"}}});

  // Compares the two written mappings, so the check covers the fields that to_value writes.
  EXPECT_EQ(to_value(connector_from_value(to_value(connector))), to_value(connector));
}

TEST(RecordValues, StartsFromTheDefaultsForFieldsNotGiven) {
  const auto connector = connector_from_value(Value{{"name", "ssh"}});
  EXPECT_EQ(connector.name, "ssh");
  EXPECT_TRUE(connector.active);
  EXPECT_FALSE(connector.agent.has_value());
  // The default is an empty mapping and not null.
  EXPECT_EQ(connector.metadata, Value::object());
}

TEST(RecordValues, RefusesAWrongKindOrAnUnknownFieldNamingIt) {
  struct Case {
    const char* mapping;
    const char* text;
  };
  // Nothing is converted: "3" is not parsed, 1.5 is not cut to 1, and 1 is not taken as true. A
  // misspelt field is refused instead of ignored. When the whole input is no mapping there is no
  // field to name, so the text says "record".
  const Case cases[] = {
      {R"({"config_count": "3"})", "config_count: expected an integer"},
      {R"({"config_count": 1.5})", "config_count: expected an integer"},
      {R"({"active": 1})", "active: expected true or false"},
      {R"({"agent": 7})", "agent: expected text"},
      {R"({"nmae": "ssh"})", "nmae: unknown field"},
      {R"(["ssh"])", "record: expected a mapping"},
  };
  for (const auto& c : cases) {
    try {
      connector_from_value(Value::parse(c.mapping));
      // Reached only when the mapping was accepted; the case text shows which one.
      ADD_FAILURE() << c.mapping << " was taken";
    } catch (const RecordValueError& error) {
      EXPECT_STREQ(error.what(), c.text) << c.mapping;
    }
  }
}

}  // namespace
