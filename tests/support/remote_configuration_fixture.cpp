// The shared setting of the tests of remote configurations and their acknowledgements.
#include "tests/support/remote_configuration_fixture.hpp"

#include "integrations/embedded_host/in_process_bus.hpp"

#include <utility>

namespace host = integrations::connectors::host;

// The body can use `schema` because in-class member initialisers run first. `connector` keeps the
// record that add_connector returns, not `seed`, since add_stored and count go by its id.
RemoteConfigurationTest::RemoteConfigurationTest() {
  agent = add_agent("agent-7", false, "Branch office");
  host::Connector seed;
  seed.name = "imap";
  seed.version = "2.1.0";
  seed.agent = "agent-7";
  seed.config_schema = schema;
  seed.remote_status = Value::object({{"status", "finished"}, {"message", "installed"}});
  connector = add_connector(seed);
}

host::Configuration RemoteConfigurationTest::add_stored(const std::string& config_id,
                                                        const std::string& password,
                                                        Value remote_status, bool counted) {
  host::Configuration configuration;
  configuration.counted = counted;
  configuration.config_id = config_id;
  configuration.name = "stored " + config_id;
  // Encrypted under the same schema that stored_password later decrypts with, so the two must stay
  // in step.
  configuration.config =
      encrypt(schema, Value::object({{"host", "old.example"}, {"password", password}}));
  configuration.connector = connector.id;
  configuration.agent = "agent-7";
  configuration.remote_status = std::move(remote_status);
  return add_configuration(configuration);
}

// Throws std::bad_optional_access when no such configuration exists; ask is_stored where absence
// is a possible outcome.
host::Configuration RemoteConfigurationTest::stored(const std::string& config_id) {
  return platform.records().first_configuration_with_config_id(config_id).value();
}

bool RemoteConfigurationTest::is_stored(const std::string& config_id) {
  return platform.records().first_configuration_with_config_id(config_id).has_value();
}

std::int64_t RemoteConfigurationTest::count() {
  // Read afresh by id, because the member `connector` is a copy from construction and does not
  // follow later changes in the store.
  return platform.records().get_connector_by_id(connector.id).config_count;
}

RemoteConfigurationTest::Value RemoteConfigurationTest::stored_password(
    const std::string& config_id) {
  // decrypt_password rewrites its argument in place, so it works on a copy and the stored record
  // stays encrypted.
  Value config = stored(config_id).config;
  platform.utils().decrypt_password(config, schema);
  return config["password"];
}

void RemoteConfigurationTest::expect_one_request(const Value& payload, const std::string& name,
                                                 const std::string& verb) {
  const auto sent = broadcasts();
  // A failed ASSERT leaves only this helper, before sent[0] is read from an empty list; the
  // calling test carries on.
  ASSERT_EQ(sent.size(), 1u);
  // Comparing the whole serialised object makes an extra or missing field fail too, not just a
  // wrong value.
  EXPECT_EQ(sent[0].fields.dump(),
            Value::object({{"payload", payload},
                           {"name", name},
                           {"method", "receiveRemoteConnectorInstructionRequest"},
                           {"verb", verb},
                           {"target", "agent-7"}})
                .dump());
}

// Searches for the literal text, so pass a non-empty, distinctive secret: an empty one is found at
// position 0 of every string.
void RemoteConfigurationTest::expect_secret_kept(const std::string& secret) {
  for (const auto& message : platform.bus().messages()) {
    EXPECT_EQ(message.fields.dump().find(secret), std::string::npos)
        << message.kind << ": " << message.fields.dump();
  }
  for (const char* level : {"error", "exception", "info", "warn"}) {
    for (const auto& line : logged(level)) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}
