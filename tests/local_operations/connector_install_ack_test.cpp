// Applying an agent's install acknowledgement on the master: a finished install recorded with its
// configurations, a failed record of it stored as installation_failed, any other outcome stored on
// the master's record, and the notification of each.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// Each test passes a status and a payload carrying a copy of it to connector_install_ack, then
// checks the stored record, the notification and both arguments. The arguments are checked because
// the call edits them in place: status comes back as it was stored, and data["info"] gains the
// status and agent.
class InstallAckTest : public RemoteConnectorTest {
 protected:
  // Runs before each test body, because the expectations below tell "installation-failed" apart
  // from "failed".
  InstallAckTest() { use_distinct_failed_states(); }

  static const Value& schema() {
    static const Value value = {{"fields", {{{"name", "password"}, {"type", "password"}}}}};
    return value;
  }

  // A finished acknowledgement as the agent writes it: its record, its configuration and its
  // package's info.json.
  Value finished_payload(const Value& status) {
    // The id 4 and connector 12 are the sender's own numbers. The test finds the master's copy
    // under pending.id, not under the 12 sent here.
    Value configuration = {{"id", 4},
                           {"config_id", "c-1"},
                           {"name", "main"},
                           {"default", true},
                           {"config", encrypt(schema(), {{"password", "s3cret"}})},
                           {"connector", 12},
                           {"agent", "agent-9"},
                           {"status", 1},
                           {"remote_status", nullptr}};
    Value payload = Value::object();
    payload["name"] = "splunk";
    payload["version"] = "2.1.0";
    payload["status"] = status;
    payload["command"] = "install";
    payload["agent"] = "agent-9";
    payload["config"] = Value::array({configuration});
    payload["info"] = {{"name", "splunk"},
                       {"version", "2.1.0"},
                       {"label", "Splunk Enterprise"},
                       {"config_schema", schema()}};
    return payload;
  }

  // Carries neither "config" nor "info". With a "finished" status it therefore stands for an
  // install that cannot be recorded. A null agent leaves the key out altogether instead of sending
  // it as null.
  static Value failed_payload(const Value& status, const Value& agent = "agent-9") {
    Value payload = {
        {"name", "splunk"}, {"version", "2.1.0"}, {"status", status}, {"command", "install"}};
    if (!agent.is_null()) payload["agent"] = agent;
    return payload;
  }
};

TEST_F(InstallAckTest, AFinishedInstallIsRecordedWithItsConfigurationsAndNotified) {
  const auto pending = add_splunk({{"status", "in-progress"}});
  Value status = {{"status", "finished"}, {"message", "Connector installed successfully"}};
  Value data = finished_payload(status);
  // Copied before the call, which may change data, so the stored password is compared with what
  // was really sent.
  const Value sent_password = data["config"][0]["config"]["password"];

  self().connector_install_ack(data, status);

  const auto record = stored_splunk();
  ASSERT_TRUE(record.has_value());
  // The same id shows that the pending record was updated in place, not replaced by a second one.
  EXPECT_EQ(record->id, pending.id);
  EXPECT_EQ(record->remote_status, status);
  EXPECT_EQ(record->label, "Splunk Enterprise");
  EXPECT_EQ(record->config_schema, schema());
  EXPECT_EQ(record->config_count, 1);
  const auto copies = platform.records().configurations_of_connector(pending.id);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].config_id, "c-1");
  EXPECT_EQ(copies[0].agent, "agent-9");
  EXPECT_TRUE(copies[0].is_default);
  EXPECT_EQ(copies[0].config["password"], sent_password);
  // Gives the previous check its meaning: had encrypt returned the plain text, equal passwords
  // would prove nothing about encryption.
  EXPECT_NE(sent_password, "s3cret");

  // The call writes the status and agent into the caller's info, and this changed data is what the
  // notification is checked against.
  EXPECT_EQ(data["info"]["remote_status"], status);
  EXPECT_EQ(data["info"]["agent"], "agent-9");
  EXPECT_TRUE(logged("error").empty());
  expect_notification(data, status, "Installed  connector splunk version 2.1.0 on agent agent-9",
                      "agent-9", "Install");
}

// The record that insert_connector could not write would otherwise stay in progress and hold off
// every later install and configuration of the connector.
TEST_F(InstallAckTest, AFinishedInstallThatCannotBeRecordedIsStoredAsInstallationFailed) {
  // One fixture serves both rounds, so the record, the bus and the recorded calls are reset by
  // hand. Otherwise the second round would find what the first one left.
  for (const bool record_exists : {true, false}) {
    SCOPED_TRACE(record_exists);
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    if (record_exists) add_splunk({{"status", "in-progress"}});
    calls.clear();
    Value status = {{"status", "finished"}, {"message", "Connector installed successfully"}};
    // A "finished" status on a payload without "info" leaves no name to read, which is what makes
    // the recording fail.
    Value data = failed_payload(status);

    self().connector_install_ack(data, status);

    const std::string error = R"(the connector's info.json has no text "name")";
    EXPECT_EQ(logged("error"),
              std::vector<std::string>{
                  "Error occurred while updating the remote connector splunk of agent agent-9 "
                  "ERROR:: " +
                  error});
    const Value failed = {{"status", "installation-failed"}, {"message", error}};
    // The caller's status is overwritten: "finished" goes in, "installation-failed" comes out, and
    // the error replaces the success message.
    EXPECT_EQ(status, failed);
    // Without a record none is created, yet the call still returns normally and notifies. A
    // "failed" report for an unknown connector throws instead.
    EXPECT_EQ(stored_splunk().has_value(), record_exists);
    if (record_exists) {
      EXPECT_EQ(stored_splunk()->remote_status, failed);
    }
    expect_notification(data, failed, "Installed  connector splunk version 2.1.0 on agent agent-9",
                        "agent-9", "Install");
  }
}

TEST_F(InstallAckTest, AFinishedInstallWhoseReportCannotBeAppliedLeavesTheRecordRetryable) {
  struct Case {
    const char* name;
    Value info;
    Value config;
    std::string error;
  };
  const Value described = {{"name", "splunk"}, {"version", "2.1.0"}};
  const std::vector<Case> cases{
      {"an info that is not a mapping", "splunk 2.1.0", Value::array(),
       "the acknowledged info is not a mapping but string"},
      {"a configuration it cannot read", described, Value::array({{{"name", "no id"}}}),
       "configuration 0 of the installed connector: config_id: This field is required."},
      {"a configuration whose status the serializer refuses", described,
       Value::array({{{"config_id", "c-1"}, {"status", 2}}}),
       R"(configuration 0 of the installed connector: status: "2" is not a valid choice.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    const auto pending = add_splunk({{"status", "in-progress"}});
    Value status = {{"status", "finished"}, {"message", "Connector installed successfully"}};
    Value data = failed_payload(status);
    data["info"] = c.info;
    data["config"] = c.config;

    self().connector_install_ack(data, status);

    const Value failed = {{"status", "installation-failed"}, {"message", c.error}};
    EXPECT_EQ(status, failed);
    ASSERT_TRUE(stored_splunk().has_value());
    // Nothing of the report was recorded; the record now takes a new install.
    EXPECT_EQ(stored_splunk()->remote_status, failed);
    EXPECT_EQ(stored_splunk()->status, pending.status);
    EXPECT_TRUE(platform.records().all_configurations().empty());
  }
}

TEST_F(InstallAckTest, AnyOtherOutcomeIsStoredOnTheRecordAndAFailedInstallInProgressBecomesFailed) {
  struct Case {
    const char* reported;
    Value before;
    const char* stored;
  };
  // The stored state depends on the report and on the state before it. "failed" over "in-progress"
  // becomes "installation-failed", while "failed" over "finished" or over an empty status stays
  // "failed". "in-progress" is stored as it came.
  const Case cases[] = {
      {"failed", {{"status", "in-progress"}}, "installation-failed"},
      {"failed", Value::object(), "failed"},
      {"failed", {{"status", "finished"}}, "failed"},
      {"in-progress", {{"status", "in-progress"}}, "in-progress"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reported) + " over " + c.before.dump());
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    add_splunk(c.before);
    Value status = {{"status", c.reported}, {"message", "rpm not found"}};
    Value data = failed_payload(status);

    self().connector_install_ack(data, status);

    // Just the state may change; the agent's message is kept word for word.
    const Value expected = {{"status", c.stored}, {"message", "rpm not found"}};
    EXPECT_EQ(status, expected);
    EXPECT_EQ(stored_splunk()->remote_status, expected);
    // insert_connector belongs to the finished path, so these outcomes must leave it alone.
    EXPECT_TRUE(calls.calls_named("utils.insert_connector").empty());
    expect_notification(data, expected,
                        "Installed  connector splunk version 2.1.0 on agent agent-9", "agent-9",
                        "Install");
  }
}

// The record is found under "self-agent", although the report names no agent. That fallback serves
// the look-up alone: the text says "None" and the notification's agent stays null.
TEST_F(InstallAckTest, AReportWithoutAgentIsLookedUpUnderSelfIdButNotifiedWithNone) {
  host::Connector own;
  own.name = "splunk";
  own.version = "2.1.0";
  own.agent = "self-agent";
  own.remote_status = {{"status", "in-progress"}};
  own = add_connector(own);
  Value status = {{"status", "failed"}, {"message", "rpm not found"}};
  Value data = failed_payload(status, nullptr);

  self().connector_install_ack(data, status);

  EXPECT_EQ(platform.records().get_connector_by_id(own.id).remote_status["status"],
            "installation-failed");
  expect_notification(data, status, "Installed  connector splunk version 2.1.0 on agent None",
                      nullptr, "Install");
}

// The look-up throws before status is rewritten, a record is created or a notification is sent, so
// the caller gets its status back unchanged.
TEST_F(InstallAckTest, AReportThatIsNotFinishedForAnUnknownConnectorIsAnError) {
  Value status = {{"status", "failed"}, {"message", "rpm not found"}};
  Value data = failed_payload(status);

  EXPECT_THROW(self().connector_install_ack(data, status), host::Connector::DoesNotExist);

  EXPECT_EQ(status, Value({{"status", "failed"}, {"message", "rpm not found"}}));
  EXPECT_TRUE(platform.records().all_connectors().empty());
  EXPECT_TRUE(audits().empty());
}

// The notification follows the store, so a fault on the first update leaves the record
// "in-progress" and announces nothing.
TEST_F(InstallAckTest, AFailedStoreReachesTheCallerWithoutANotification) {
  add_splunk({{"status", "in-progress"}});
  plan_fault("records.update_connector_remote_status", 1, "DataLayerError", "store unavailable");
  Value status = {{"status", "failed"}, {"message", "rpm not found"}};
  Value data = failed_payload(status);

  EXPECT_THROW(self().connector_install_ack(data, status), host::DataLayerError);

  EXPECT_EQ(stored_splunk()->remote_status, Value({{"status", "in-progress"}}));
  EXPECT_TRUE(audits().empty());
}

// The record is deleted between the look-up, which still finds it, and the update. The update must
// then throw DoesNotExist and not write the record back.
TEST_F(InstallAckTest, ARecordDeletedMeanwhileStaysDeleted) {
  add_splunk({{"status", "in-progress"}});
  delete_splunk_before("records.update_connector_remote_status");
  Value status = {{"status", "failed"}, {"message", "rpm not found"}};
  Value data = failed_payload(status);

  EXPECT_THROW(self().connector_install_ack(data, status), host::Connector::DoesNotExist);

  EXPECT_FALSE(stored_splunk().has_value());
  EXPECT_TRUE(audits().empty());
}

}  // namespace
