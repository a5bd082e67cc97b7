// ConfigurationTest: the setting that the configuration create, update and delete tests share.
// One connector, "imap" 2.1.0 on this node's own agent, whose schema has a required text field
// "host" and a password field "password", with scripted connector code; and the checks these tests
// make on what the operations counted, acknowledged, answered and logged.
#pragma once

#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class ConfigurationTest : public ModuleTest {
 protected:
  // The connector is stored with `config_count` as its count.
  explicit ConfigurationTest(std::int64_t config_count);

  // The connector's count as the store holds it now.
  std::int64_t count();
  // The state value of each acknowledgement sent, in order.
  std::vector<std::string> ack_states();
  // No clear-text `secrets` in the answer, in anything this node sent, or in any log line.
  void expect_secrets_kept(const integrations::connectors::host::Response& answer,
                           std::initializer_list<const char*> secrets);
  // Makes this node one that hands the connector's changes to the active primary "primary-node",
  // which answers `primary_answer`.
  void belong_to_the_primary(const Value& primary_answer);

  const Value schema = Value::object(
      {{"fields", Value::array({{{"name", "host"}, {"type", "text"}, {"required", true}},
                                {{"name", "password"}, {"type", "password"}}})}});
  integrations::connectors::host::Connector connector;
  std::shared_ptr<integrations::test_host::ScriptedConnectorCode> code;
};

// Names a row of a failure table after the host call that fails and the error it raises, as a
// test name may hold them.
template <typename Row>
std::string failing_call_name(const ::testing::TestParamInfo<Row>& row) {
  std::string name = row.param.call + "_" + row.param.error_type;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}
