// Applying an agent's detail-update acknowledgement on the master: the reported StatusRecord
// stored on the connector the payload names (under either form of its keys), the notification,
// and the warning for a connector the master no longer has.
#include "tests/support/remote_connector_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class UpdateAckTest : public RemoteConnectorTest {};

// A success payload names the connector by its rendered fields; a failure payload is the request
// the master sent, which names it by the request's own keys.
TEST_F(UpdateAckTest, StoresTheReportedStatusOnTheConnectorEitherFormOfPayloadNames) {
  const Value finished = {
      {"status", "finished"},
      {"message", "Connector splunk version 2.1.0 has been updated successfully"}};
  const Value failed = {{"status", "failed"},
                        {"message", "Error occurred while updating the connector ERROR :: boom"}};
  struct Case {
    const char* form;
    Value payload;
    Value status;
  };
  // In the last case the request keys name "other", version "9" and "agent-1", for which no record
  // is stored. It passes only if name, version and agent win over connector_name,
  // connector_version and agent_id.
  const Case cases[] = {
      {"rendered fields",
       {{"id", 12},
        {"name", "splunk"},
        {"version", "2.1.0"},
        {"agent", "agent-9"},
        {"label", "Splunk Enterprise"}},
       finished},
      {"request keys",
       {{"label", "Splunk Enterprise"},
        {"connector_name", "splunk"},
        {"connector_version", "2.1.0"},
        {"agent_id", "agent-9"}},
       failed},
      {"both, the rendered ones first",
       {{"name", "splunk"},
        {"connector_name", "other"},
        {"version", "2.1.0"},
        {"connector_version", "9"},
        {"agent", "agent-9"},
        {"agent_id", "agent-1"},
        {"label", "Splunk Enterprise"}},
       failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    // Starts each case from one fresh record in status "finished", so the status found afterwards
    // can only come from this case's acknowledgement.
    platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9");
    platform.bus().clear();
    add_splunk({{"status", "finished"}});
    // Works on a copy, because the call removes entries from the mapping it is given; the
    // untouched payload is needed below to work out what should be left.
    Value data = c.payload;
    data["status"] = c.status;

    self().connector_update_ack(data, c.status);

    EXPECT_EQ(stored_splunk()->remote_status, c.status);
    // The payloads carry the label "Splunk Enterprise", yet the record keeps "Splunk": the
    // acknowledgement stores the status and no other reported field.
    EXPECT_EQ(stored_splunk()->label, "Splunk");
    // Builds the mapping expected after the call: the six naming keys go, whichever form was used,
    // and the rest stays. The first case is left with id, label and status.
    Value left = c.payload;
    for (const char* key :
         {"name", "version", "agent", "connector_name", "connector_version", "agent_id"}) {
      left.erase(key);
    }
    left["status"] = c.status;
    // Comparing the dumped text also checks the order of the entries, with the status last.
    EXPECT_EQ(data.dump(), left.dump());
    expect_notification(data, c.status, "Updated  connector splunk version 2.1.0 on agent agent-9",
                        "agent-9", "Update");
  }
}

TEST_F(UpdateAckTest, AConnectorTheMasterNoLongerHasIsOnlyWarnedAbout) {
  // This record, version 2.1.0, stays in place for both rounds to show that an acknowledgement
  // naming something else does not touch it.
  add_splunk({{"status", "finished"}});
  // The first payload names nothing at all. The second mixes the two key forms and asks for
  // version 9.9, which is not stored.
  for (const Value& payload :
       {Value({{"label", "x"}}),
        Value({{"name", "splunk"}, {"version", "9.9"}, {"agent_id", "agent-9"}})}) {
    SCOPED_TRACE(payload.dump());
    // Drops the calls recorded in the previous round, so the one warning expected below is this
    // round's own.
    calls.clear();
    Value data = payload;
    const Value status = {{"status", "finished"}, {"message", "updated"}};

    self().connector_update_ack(data, status);

    // A name, version or agent that the payload lacks is written as "None", so the first payload
    // gives "Connector None version None on agent None has already been deleted".
    const std::string version = payload.contains("version") ? "9.9" : "None";
    const std::string names = payload.contains("name") ? "splunk" : "None";
    const std::string agent = payload.contains("agent_id") ? "agent-9" : "None";
    EXPECT_EQ(logged("warn"),
              std::vector<std::string>{"Connector " + names + " version " + version + " on agent " +
                                       agent + " has already been deleted"});
    // The naming keys are taken out of the caller's mapping even when no connector matches them.
    EXPECT_FALSE(data.contains("name"));
    EXPECT_FALSE(data.contains("agent_id"));
    EXPECT_EQ(stored_splunk()->remote_status, Value({{"status", "finished"}}));
    EXPECT_TRUE(audits().empty());
  }
}

TEST_F(UpdateAckTest, ARecordDeletedMeanwhileStaysDeletedAndTheNotificationStillGoesOut) {
  add_splunk({{"status", "finished"}});
  // Lets the lookup succeed and removes the record right before the status is written, so the
  // failure comes from the update and not from the lookup.
  delete_splunk_before("records.update_connector_remote_status");
  Value data = {{"name", "splunk"}, {"version", "2.1.0"}, {"agent", "agent-9"}};
  const Value status = {{"status", "finished"}, {"message", "updated"}};

  self().connector_update_ack(data, status);

  EXPECT_FALSE(stored_splunk().has_value());
  EXPECT_EQ(logged("error"),
            std::vector<std::string>{"Error while deleting the connector splunk v2.1.0 on  agent "
                                     "agent-9 Error:: Connector matching query does not exist."});
  // The payload held only naming keys, and all three are removed, so the notification carries an
  // empty mapping. The text can still name the connector because the values were read first.
  expect_notification(Value::object(), status,
                      "Updated  connector splunk version 2.1.0 on agent agent-9", "agent-9",
                      "Update");
}

}  // namespace
