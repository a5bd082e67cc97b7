// The shared setting of the configuration operation tests.
#include "tests/support/configuration_fixture.hpp"

#include <string>

namespace host = integrations::connectors::host;

// Prepares one stored connector with scripted code and gives the derived tests checks on what an
// operation left behind. The stored copy supplies the id by which the count is read back later,
// while acknowledgements come from the broadcasts and log texts from the recorded calls.
ConfigurationTest::ConfigurationTest(std::int64_t config_count) {
  host::Connector seed;
  seed.name = "imap";
  seed.version = "2.1.0";
  seed.agent = "self-agent";
  seed.config_count = config_count;
  seed.config_schema = schema;
  connector = add_connector(seed);
  code = script_code(connector);
}

std::int64_t ConfigurationTest::count() {
  return platform.records().get_connector_by_id(connector.id).config_count;
}

std::vector<std::string> ConfigurationTest::ack_states() {
  std::vector<std::string> states;
  for (const auto& message : broadcasts()) {
    // Every broadcast is read as an acknowledgement, so this suits tests whose broadcasts all
    // carry a text at payload.status.status.
    states.push_back(message.fields["payload"]["status"]["status"].get<std::string>());
  }
  return states;
}

void ConfigurationTest::expect_secrets_kept(const host::Response& answer,
                                            std::initializer_list<const char*> secrets) {
  for (const char* secret : secrets) {
    // An answer without a body is searched as the text "null". Secrets must not be empty, because
    // an empty string is found in any text and would fail the check.
    EXPECT_EQ(answer.body.value_or(nullptr).dump().find(secret), std::string::npos);
    for (const auto& message : broadcasts()) {
      EXPECT_EQ(message.fields.dump().find(secret), std::string::npos) << message.fields.dump();
    }
    for (const char* level : {"error", "exception", "info", "warn"}) {
      for (const auto& line : logged(level)) EXPECT_EQ(line.find(secret), std::string::npos);
    }
  }
}

void ConfigurationTest::belong_to_the_primary(const Value& primary_answer) {
  // The metadata goes onto a copy that is saved under the same id, so the store changes while the
  // fixture's `connector` member keeps its earlier metadata.
  host::Connector notifying = connector;
  notifying.metadata = Value::object({{"ingestion_modes", Value::array({"notification"})}});
  platform.records().save_connector(notifying);
  platform.utils().set_active_primary(Value::array({false, "primary-node"}));
  platform.utils().set_primary_answer(primary_answer);
}
