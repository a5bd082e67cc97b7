// One configuration of a connector on a remote agent, walked through on one master store: the
// create, its failed acknowledgement, the retry, the finished acknowledgement, an update and its
// acknowledgement, the removal and its acknowledgement. The connector's count follows what exists
// on the agent at each step, and no clear password is ever sent, audited or notified.
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

constexpr const char* kSecret = "walk-secret";

class RemoteConfigurationWalkthroughTest : public RemoteConfigurationTest {
 protected:
  // The last request the master sent, as the agent receives it.
  Value last_request() const { return broadcasts().back().fields["payload"]; }
};

TEST_F(RemoteConfigurationWalkthroughTest, TheCountFollowsTheAgentAndNoPasswordShowsInClear) {
  // The create: stored as pending, not yet counted.
  Value create = Value::object({{"config_id", "cfg-1"},
                                {"name", "night shift"},
                                {"connector_name", "imap"},
                                {"connector_version", "2.1.0"},
                                {"agent", "agent-7"},
                                {"config", {{"host", "mail.example"}, {"password", kSecret}}}});
  ASSERT_EQ(remote().create_connector_config(create).status, 200);
  EXPECT_EQ(stored("cfg-1").remote_status["status"], "in-progress");
  EXPECT_EQ(count(), 0);

  // The agent could not create it and sends the request back with the failure.
  Value failed_ack = last_request();
  const Value failed = Value::object({{"status", "failed"}, {"message", "host unreachable"}});
  failed_ack["status"] = failed;
  self().connector_config_ack(failed_ack, failed, "POST");
  EXPECT_EQ(stored("cfg-1").remote_status, failed);
  EXPECT_EQ(count(), 0);

  // The retry re-sends the stored configuration, still uncounted.
  Value retry = create;
  retry["config"]["password"] = kSecret;
  retry["remote_status"] = failed;
  ASSERT_EQ(remote().create_connector_config(retry).status, 200);
  EXPECT_EQ(stored("cfg-1").remote_status["status"], "in-progress");
  EXPECT_EQ(last_request()["config"], stored("cfg-1").config);
  EXPECT_EQ(count(), 0);

  // Now the agent creates it: its rendering, with its own ids, and the connector's name.
  Value finished_ack = last_request();
  finished_ack["id"] = 77;
  finished_ack["connector"] = 5;
  const Value finished =
      Value::object({{"status", "finished"},
                     {"message", "Connector imap version 2.1.0 as been configured successfully"}});
  finished_ack["status"] = finished;
  self().connector_config_ack(finished_ack, finished, "POST");
  EXPECT_EQ(stored("cfg-1").remote_status, finished);
  EXPECT_EQ(stored("cfg-1").connector, connector.id);
  EXPECT_EQ(count(), 1);

  // An update and its acknowledgement change no count, and keep the stored password.
  Value update = Value::object(
      {{"name", "late shift"}, {"config", {{"host", "mail.example"}, {"password", "******"}}}});
  host::Configuration instance = stored("cfg-1");
  ASSERT_EQ(remote().update_connector_config(instance, update).status, 200);
  EXPECT_EQ(count(), 1);
  Value update_ack = last_request();
  update_ack.erase("connector_name");
  update_ack.erase("connector_version");
  update_ack["config"]["password"] = "******";
  const Value updated =
      Value::object({{"status", "finished"},
                     {"message", "Configuration late shift has been updated successfully"}});
  update_ack["status"] = updated;
  self().connector_config_ack(update_ack, updated, "PUT");
  EXPECT_EQ(stored("cfg-1").remote_status, updated);
  EXPECT_EQ(stored_password("cfg-1"), kSecret);
  EXPECT_EQ(count(), 1);

  // The removal keeps the copy until the agent has removed it.
  instance = stored("cfg-1");
  ASSERT_EQ(remote().delete_connector_config(instance).status, 200);
  EXPECT_EQ(stored("cfg-1").remote_status, Value::object({{"status", "deletion-in-progress"}}));
  EXPECT_EQ(count(), 1);
  const Value removed = Value::object(
      {{"status", "finished"}, {"message", "Configuration late shift Successfully Deleted"}});
  self().delete_connector_config_ack(
      Value::object({{"config_id", "cfg-1"}, {"name", "late shift"}, {"status", removed}}),
      removed);
  EXPECT_FALSE(is_stored("cfg-1"));
  EXPECT_EQ(count(), 0);

  // Each request audited and each acknowledgement notified, in order, none with the password in
  // clear.
  std::vector<std::string> published;
  for (const auto& event : audits()) published.push_back(event.fields["operation"]);
  EXPECT_EQ(published,
            (std::vector<std::string>{"Create", "Create/Update", "Create", "Create/Update",
                                      "Update", "Create/Update", "Delete", "DELETE"}));
  expect_secret_kept(kSecret);
  EXPECT_TRUE(logged("error").empty());
}

}  // namespace
