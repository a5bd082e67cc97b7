// RemoteConfigurationTest: the master's side of configurations on a remote agent. The agent
// "agent-7" ("Branch office") runs "imap" 2.1.0, whose schema has a required text field "host" and
// a password field "password", and whose last remote operation finished. Helpers read back what
// the master stored, counted, sent and audited.
#pragma once

#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class RemoteConfigurationTest : public ModuleTest {
 protected:
  RemoteConfigurationTest();

  // A configuration of the connector on agent-7 holding `password` encrypted, as stored;
  // `counted`: whether the connector's count counts it.
  integrations::connectors::host::Configuration add_stored(const std::string& config_id,
                                                           const std::string& password,
                                                           Value remote_status = nullptr,
                                                           bool counted = true);
  integrations::connectors::host::Configuration stored(const std::string& config_id);
  bool is_stored(const std::string& config_id);
  // The connector's count as the store holds it now.
  std::int64_t count();
  // The stored configuration's password, decrypted.
  Value stored_password(const std::string& config_id);
  // Exactly one message went out: `payload` under `name` to agent-7's instruction receiver, with
  // `verb`.
  void expect_one_request(const Value& payload, const std::string& name, const std::string& verb);
  // No `secret` in anything sent on the bus (requests, audit events, notifications) or logged.
  void expect_secret_kept(const std::string& secret);

  const Value schema = Value::object(
      {{"fields", Value::array({{{"name", "host"}, {"type", "text"}, {"required", true}},
                                {{"name", "password"}, {"type", "password"}}})}});
  integrations::connectors::host::Agent agent;
  integrations::connectors::host::Connector connector;
};
