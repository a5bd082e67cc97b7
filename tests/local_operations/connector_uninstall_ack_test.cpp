// Applying an agent's uninstall acknowledgement on the master: a finished uninstall deletes the
// master's records, a failed one (the failed value or the agent's own "failure") is stored and an
// uninstall in progress becomes uninstall_failed, and each is notified.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The constructor runs before each test body, so the tests here all start with
// use_distinct_failed_states() applied. The failure cases rely on it: they treat "failed" and
// "failure" as two separate reported values.
class UninstallAckTest : public RemoteConnectorTest {
 protected:
  UninstallAckTest() { use_distinct_failed_states(); }

  // The payload as the agent's local delete writes it.
  static Value payload(bool succeeded, const Value& status) {
    Value data = Value::object();
    data["name"] = "splunk";
    data["version"] = "2.1.0";
    data["agent"] = "agent-9";
    // The outcome travels twice: as a plain flag here and as the full status below. The status may
    // be of any type, which the test with a string status makes use of.
    data["_status"] = succeeded;
    data["status"] = status;
    return data;
  }

  // The two spaces after "Uninstalled" belong to the expected text; closing them up would break
  // each notification check that uses this constant.
  static constexpr const char* kNotifyText =
      "Uninstalled  connector splunk version 2.1.0 on agent agent-9";
};

TEST_F(UninstallAckTest, AFinishedUninstallDeletesEveryMatchingRecord) {
  // Two records share the name, version and agent and differ only in status, so the check for an
  // empty lookup fails if the delete stops at one of them or picks by status.
  add_splunk({{"status", "deletion-in-progress"}});
  add_splunk({{"status", "finished"}});
  Value status = {{"status", "finished"}, {"message", "connector delete successful"}};
  const Value data = payload(true, status);

  self().connector_uninstall_ack(data, status);

  EXPECT_FALSE(stored_splunk().has_value());
  expect_notification(data, status, kNotifyText, "agent-9", "Uninstall");
}

// The agent's local delete reports its failure as "failure"; ignored, it would leave the master's
// connector uninstall_in_progress for ever.
TEST_F(UninstallAckTest, AFailedUninstallIsStoredAndOneInProgressBecomesUninstallFailed) {
  struct Case {
    const char* reported;
    Value before;
    const char* stored;
  };
  // The status held before decides what is stored. Over "deletion-in-progress" both reported
  // values become "uninstall-failed"; over an empty or "finished" status the reported value is
  // kept, so "failed" over "finished" stays "failed".
  const Case cases[] = {
      {"failure", {{"status", "deletion-in-progress"}}, "uninstall-failed"},
      {"failed", {{"status", "deletion-in-progress"}}, "uninstall-failed"},
      {"failure", Value::object(), "failure"},
      {"failed", {{"status", "finished"}}, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reported) + " over " + c.before.dump());
    // Each case needs exactly one record and an empty bus. A record left by the previous case
    // would still carry that case's status and could be the one looked up.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    add_splunk(c.before);
    // Not const, because the call rewrites it in place: a reported "failure" over a deletion in
    // progress reads "uninstall-failed" afterwards, while the message stays as it was.
    Value status = {{"status", c.reported}, {"message", "connector delete failed"}};
    const Value data = payload(false, status);

    self().connector_uninstall_ack(data, status);

    const Value expected = {{"status", c.stored}, {"message", "connector delete failed"}};
    EXPECT_EQ(status, expected);
    ASSERT_TRUE(stored_splunk().has_value());
    EXPECT_EQ(stored_splunk()->remote_status, expected);
    // The notification is checked against the translated status, not the reported one, so the
    // translation has to happen before the notification is sent.
    expect_notification(data, expected, kNotifyText, "agent-9", "Uninstall");
  }
}

TEST_F(UninstallAckTest, AnyOtherStatusChangesNothingAndIsNotified) {
  add_splunk({{"status", "deletion-in-progress"}});
  // "in-progress" is neither a finished nor a failed value, so no record is deleted or updated,
  // yet the notification still goes out with the status as reported.
  Value status = {{"status", "in-progress"}, {"message", "still removing"}};
  const Value data = payload(false, status);

  self().connector_uninstall_ack(data, status);

  EXPECT_EQ(stored_splunk()->remote_status, Value({{"status", "deletion-in-progress"}}));
  expect_notification(data, status, kNotifyText, "agent-9", "Uninstall");
}

TEST_F(UninstallAckTest, AConnectorTheMasterNoLongerHasIsOnlyWarnedAbout) {
  Value status = {{"status", "finished"}, {"message", "connector delete successful"}};

  // No record was added, so the lookup finds nothing. Even a "finished" report then ends in the
  // warning alone, with no audit entry.
  self().connector_uninstall_ack(payload(true, status), status);

  EXPECT_EQ(logged("warn"),
            std::vector<std::string>{
                "Connector splunk version 2.1.0 on agent agent-9  has already been uninstalled"});
  EXPECT_TRUE(audits().empty());
}

TEST_F(UninstallAckTest, AStatusThatIsNotAMappingIsLoggedAndStillNotified) {
  add_splunk({{"status", "deletion-in-progress"}});
  // A plain string has no 'status' entry, so reading one raises an error. The call must catch and
  // log it, leave the record as it was and still notify with the string itself.
  Value status = "removed";
  const Value data = payload(false, status);

  self().connector_uninstall_ack(data, status);

  EXPECT_EQ(logged("error"),
            std::vector<std::string>{"Error while deleting the connector splunk v2.1.0 of  agent "
                                     "agent-9 Error:: cannot read entry 'status' of a value of "
                                     "type string"});
  EXPECT_EQ(stored_splunk()->remote_status, Value({{"status", "deletion-in-progress"}}));
  expect_notification(data, status, kNotifyText, "agent-9", "Uninstall");
}

TEST_F(UninstallAckTest, ARecordDeletedMeanwhileStaysDeletedAndTheNotificationStillGoesOut) {
  add_splunk({{"status", "deletion-in-progress"}});
  // The record is still there when the acknowledgement looks it up and is gone just before the
  // status is written, which makes the update itself fail.
  delete_splunk_before("records.update_connector_remote_status");
  Value status = {{"status", "failure"}, {"message", "connector delete failed"}};
  const Value data = payload(false, status);

  self().connector_uninstall_ack(data, status);

  EXPECT_FALSE(stored_splunk().has_value());
  EXPECT_EQ(logged("error"),
            std::vector<std::string>{"Error while deleting the connector splunk v2.1.0 of  agent "
                                     "agent-9 Error:: Connector matching query does not exist."});
  // The status is compared as it stands after the call, so whatever the call wrote into it is what
  // the notification has to carry.
  expect_notification(data, status, kNotifyText, "agent-9", "Uninstall");
}

}  // namespace
