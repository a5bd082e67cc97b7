// One connector on one remote agent, walked through the master's store from the first install
// request to the finished uninstall, with each acknowledgement written as the agent writes it.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The test plays both sides of the exchange: remote() makes the master's requests, and self()
// receives the acknowledgements that the agent would send back. The stored connector record links
// the two, and its status moves from in-progress to failed or finished, then to
// deletion-in-progress, until the record is gone. Each step starts from the state the previous one
// left, so the steps cannot be reordered. The local record is a copy, which is why it is read
// again from the store after acknowledgements that change it. The bus is never cleared, so the
// closing check sees the events of the whole walk.
class RemoteConnectorWalkthroughTest : public RemoteConnectorTest {
 protected:
  // Reads the store on each call. It needs the connector to be stored, so it cannot be used after
  // the finished uninstall.
  Value remote_status() { return stored_splunk().value().remote_status; }

  // The payload of the last request sent to the agent.
  Value last_request() { return broadcasts().back().fields["payload"]; }

  // Keeps the order of publication. Requests and acknowledgements both land here: an install gives
  // "Install" twice, an uninstall gives "Delete" and then "Uninstall". The refused update adds
  // nothing, which leaves ten entries.
  std::vector<std::string> operations_published() {
    std::vector<std::string> operations;
    for (const auto& event : audits()) {
      operations.push_back(event.fields["operation"].get<std::string>());
    }
    return operations;
  }
};

TEST_F(RemoteConnectorWalkthroughTest, InstallUpdateAndUninstallOnARemoteAgent) {
  // Used twice: to encrypt the agent's password, and as the config_schema the agent reports for
  // the connector.
  const Value schema = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
  const auto request = request_to("/api/integration/connectors/");

  // Install requested.
  Value install = {{"name", "splunk"},
                   {"version", "2.1.0"},
                   {"agent", "agent-9"},
                   {"rpm_name", "tarvo-connector-splunk-2.1.0"}};
  EXPECT_EQ(remote().connector_install(install, &request).status, 200);
  EXPECT_EQ(remote_status(), Value({{"status", "in-progress"}}));

  // The agent could not install it.
  Value failed = {{"status", "failed"}, {"message", "rpm not found"}};
  // The status travels inside the acknowledgement and is also passed as a separate argument, so
  // the two must agree.
  Value failed_ack = {{"name", "splunk"},
                      {"version", "2.1.0"},
                      {"status", failed},
                      {"command", "install"},
                      {"agent", "agent-9"}};
  self().connector_install_ack(failed_ack, failed);
  EXPECT_EQ(remote_status(), Value({{"status", "failed"}, {"message", "rpm not found"}}));

  // Requested again, and installed this time.
  install = {{"name", "splunk"},
             {"version", "2.1.0"},
             {"agent", "agent-9"},
             {"rpm_name", "tarvo-connector-splunk-2.1.0"}};
  EXPECT_EQ(remote().connector_install(install, &request).status, 200);
  // A failed install does not block a new request. The exact comparison also shows that the old
  // "rpm not found" message is gone.
  EXPECT_EQ(remote_status(), Value({{"status", "in-progress"}}));
  EXPECT_EQ(last_request()["rpm_name"], "tarvo-connector-splunk-2.1.0");

  Value finished = {{"status", "finished"}, {"message", "Connector installed successfully"}};
  // The ids 3 and 5 are the agent's own. The master's copy is recognised by its config_id instead.
  const Value agent_configuration = {{"id", 3},
                                     {"config_id", "c-1"},
                                     {"name", "main"},
                                     {"default", true},
                                     {"config", encrypt(schema, {{"password", "s3cret"}})},
                                     {"connector", 5},
                                     {"agent", "agent-9"},
                                     {"status", 1}};
  // Unlike the failed acknowledgement, this one brings the agent's configurations and the
  // connector's details, from which the master fills its record.
  Value finished_ack = {
      {"name", "splunk"},
      {"version", "2.1.0"},
      {"status", finished},
      {"command", "install"},
      {"agent", "agent-9"},
      {"config", Value::array({agent_configuration})},
      {"info",
       {{"name", "splunk"}, {"version", "2.1.0"}, {"label", "Splunk"}, {"config_schema", schema}}}};
  self().connector_install_ack(finished_ack, finished);
  auto record = stored_splunk().value();
  EXPECT_EQ(record.remote_status, finished);
  EXPECT_EQ(record.label, "Splunk");
  // One configuration in the acknowledged list gives a count of 1.
  EXPECT_EQ(record.config_count, 1);
  // Searched by the master's own record id, although the agent's rendering named its connector 5.
  const auto copies = platform.records().configurations_of_connector(record.id);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].config_id, "c-1");
  // The config is stored as it arrived, still encrypted.
  EXPECT_EQ(copies[0].config, agent_configuration["config"]);

  // A detail update, which the agent fails to apply: its failure acknowledgement is the request
  // it received with the failed status.
  Value details = {{"label", "Splunk Enterprise"}};
  EXPECT_EQ(remote().connector_detail_update(details, record, &request).status, 200);
  // The new label is stored at once, before the agent has answered.
  EXPECT_EQ(stored_splunk()->label, "Splunk Enterprise");
  const Value update_failed = {
      {"status", "failed"},
      {"message", "Error occurred while updating the connector ERROR :: disk full"}};
  Value update_ack = last_request();
  update_ack["status"] = update_failed;
  self().connector_update_ack(update_ack, update_failed);
  EXPECT_EQ(remote_status(), update_failed);
  // Read again so that the next update is tried with the failed status in the record.
  record = stored_splunk().value();
  Value refused = {{"label", "Splunk 2"}};
  // After the failed update a further one is answered with 400 and not thrown, yet the uninstall
  // below is accepted from the same state.
  EXPECT_EQ(remote().connector_detail_update(refused, record, &request).status, 400);

  // Uninstall requested; the agent's delete fails, and succeeds when requested again.
  EXPECT_EQ(remote().connector_detail_delete(record, true).status, 204);
  // The 204 means only that the removal was requested. The record stays until the agent confirms.
  EXPECT_EQ(remote_status(), Value({{"status", "deletion-in-progress"}}));
  Value failure = {{"status", "failure"}, {"message", "connector delete failed"}};
  const Value failure_ack = {{"name", "splunk"},
                             {"version", "2.1.0"},
                             {"agent", "agent-9"},
                             {"_status", false},
                             {"status", failure}};
  self().connector_uninstall_ack(failure_ack, failure);
  // The agent reports "failure", but the master stores "failed", the same word it keeps for a
  // failed install.
  EXPECT_EQ(remote_status(), Value({{"status", "failed"}, {"message", "connector delete failed"}}));

  record = stored_splunk().value();
  EXPECT_EQ(remote().connector_detail_delete(record, true).status, 204);
  EXPECT_EQ(remote_status(), Value({{"status", "deletion-in-progress"}}));
  Value deleted = {{"status", "finished"}, {"message", "connector delete successful"}};
  const Value deleted_ack = {{"name", "splunk"},
                             {"version", "2.1.0"},
                             {"agent", "agent-9"},
                             {"_status", true},
                             {"status", deleted}};
  self().connector_uninstall_ack(deleted_ack, deleted);
  EXPECT_FALSE(stored_splunk().has_value());
  // The copy of c-1 taken over at the install goes together with its connector.
  EXPECT_TRUE(platform.records().all_configurations().empty());

  // Every request audited, every acknowledgement notified, in order.
  EXPECT_EQ(operations_published(),
            (std::vector<std::string>{"Install", "Install", "Install", "Install", "Update",
                                      "Update", "Delete", "Uninstall", "Delete", "Uninstall"}));
  // Failures reported by the agent are ordinary results here and leave no error or warning in the
  // log.
  EXPECT_TRUE(logged("error").empty());
  EXPECT_TRUE(logged("warn").empty());
}

}  // namespace
