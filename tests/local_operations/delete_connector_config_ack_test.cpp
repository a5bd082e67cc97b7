// The configuration removal acknowledgement on the master: the copy deleted and uncounted, or
// kept with the failure, the notification, and what a failure at each host call leaves behind.
#include "tests/support/configuration_fixture.hpp"
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The remote_status that the stored copy carries before an acknowledgement arrives. Tests that
// expect no change compare against it, so it must differ from the statuses they pass in.
const Value kDeleting = Value::object({{"status", "deletion-in-progress"}});

// Each test starts with one stored copy, cfg-1, on a connector whose config_count is 1, so
// afterwards a count of 0 means lowered once and 1 means untouched.
class RemovalAckTest : public RemoteConfigurationTest {
 protected:
  RemovalAckTest() {
    // The count is written by hand because add_stored leaves it alone: the table test resets it to
    // 1, adds the copy again and still expects 0 after one removal.
    host::Connector counted = connector;
    counted.config_count = 1;
    platform.records().save_connector(counted);
    add_stored("cfg-1", "stored-secret", kDeleting);
  }

  // The status inside this payload says finished, but the handler also takes a status as its
  // second argument, and that one decides. The table test passes this same payload with a failed
  // status and expects the copy to stay.
  const Value payload = Value::object(
      {{"config_id", "cfg-1"},
       {"name", "stored cfg-1"},
       {"status", {{"status", "finished"}, {"message", "Configuration x Successfully Deleted"}}}});
};

// Only the state "failed" keeps the copy. An unfamiliar state, or a mapping with no "status" key
// at all, counts as a removal.
TEST_F(RemovalAckTest, AnythingButAFailureDeletesTheCopyLowersTheCountAndIsNotified) {
  struct Case {
    const char* name;
    Value status;
    bool kept;
  };
  const Value failed = Value::object({{"status", "failed"}, {"message", "still in use"}});
  const std::vector<Case> cases{
      {"finished", Value::object({{"status", "finished"}, {"message", "gone"}}), false},
      {"another state", Value::object({{"status", "disconnected"}}), false},
      {"no state", Value::object({{"message", "?"}}), false},
      {"failed", failed, true},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so the bus and the count are reset here; otherwise the check
    // for exactly one audit would also see those of earlier cases.
    platform.bus().clear();
    host::Connector counted = connector;
    counted.config_count = 1;
    platform.records().save_connector(counted);
    // A case that removed the copy leaves none for the next one, so it is added again in its
    // deleting state.
    if (!is_stored("cfg-1")) add_stored("cfg-1", "stored-secret", kDeleting);
    const Value data = payload;

    self().delete_connector_config_ack(data, c.status);

    EXPECT_EQ(is_stored("cfg-1"), c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(stored("cfg-1").remote_status, c.status) << c.name;
    }
    EXPECT_EQ(count(), c.kept ? 1 : 0) << c.name;
    const auto audited = audits();
    ASSERT_EQ(audited.size(), 1u) << c.name;
    // The audit reads the same whether the copy went or stayed, apart from the status passed in.
    // It carries no request, since an acknowledgement is not answered over HTTP.
    EXPECT_EQ(audited[0].fields.dump(),
              Value::object({{"data",
                              {{"data", payload},
                               {"status", c.status},
                               {"message", "Deleting Configuration connector configuration cfg-1"},
                               {"agent_id", "agent-7"}}},
                             {"operation", "DELETE"},
                             {"entity", "ConnectorConfiguration"},
                             {"exchange", "texchange.tarvo.integration"},
                             {"routing_key", "key.integration.notify"},
                             {"message", "Deleting Configuration connector configuration cfg-1"},
                             {"request_passed", false},
                             {"request", nullptr}})
                  .dump())
        << c.name;
    EXPECT_EQ(data, payload) << c.name;
    // Drops a kept copy so that a case added after it starts from kDeleting and not from the
    // failure saved here.
    if (c.kept) {
      EXPECT_TRUE(platform.records().delete_configuration(stored("cfg-1").pk));
    }
  }
}

// The payload names no agent. The copy is moved to agent-9 and is still found by its config_id,
// and the audited agent_id is read from the row.
TEST_F(RemovalAckTest, TheConfigIdAloneNamesTheCopy) {
  add_agent("agent-9", false, "Elsewhere");
  host::Configuration elsewhere = stored("cfg-1");
  elsewhere.agent = "agent-9";
  platform.records().save_configuration(elsewhere);

  self().delete_connector_config_ack(payload, payload["status"]);

  EXPECT_FALSE(is_stored("cfg-1"));
  EXPECT_EQ(audits().at(0).fields["data"]["agent_id"], "agent-9");
}

TEST_F(RemovalAckTest, ACopyGoneBeforeItsDeleteIsUnknownAndLowersNoCount) {
  // Another removal of the same configuration takes the row between the look-up and the delete
  // (before the delete's transaction, which another writer cannot enter).
  calls.plan_interleaving(
      {"records.in_transaction", 1,
       [this] { EXPECT_TRUE(platform.records().delete_configuration(stored("cfg-1").pk)); }});

  EXPECT_THROW(self().delete_connector_config_ack(payload, payload["status"]),
               host::Configuration::DoesNotExist);

  EXPECT_FALSE(is_stored("cfg-1"));
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(audits().empty());
}

// Both bad inputs run against the same copy, so the checks at the end cover the two together. A
// status given as plain text is refused before anything is deleted, saved or published.
TEST_F(RemovalAckTest, AnUnknownConfigIdOrAStateThatIsNoMappingChangesNothing) {
  Value unknown = payload;
  unknown["config_id"] = "gone";
  EXPECT_THROW(self().delete_connector_config_ack(unknown, payload["status"]),
               host::Configuration::DoesNotExist);
  EXPECT_ANY_THROW(self().delete_connector_config_ack(payload, "finished"));

  EXPECT_TRUE(is_stored("cfg-1"));
  EXPECT_EQ(stored("cfg-1").remote_status, kDeleting);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(audits().empty());
}

// A failure at each host call reaches the caller; the copy and its count go together or not at
// all, and a failure after both leaves them gone.
struct RemovalAckFailure {
  std::string call;
  std::string error_type;
  bool kept;
  // Goes with kept: 1 while the copy remains, 0 once it is gone.
  std::int64_t count;
};

class RemovalAckFailureTest : public RemovalAckTest,
                              public ::testing::WithParamInterface<RemovalAckFailure> {};

TEST_P(RemovalAckFailureTest, ReachesTheCallerAndLeavesWhatWasDone) {
  const RemovalAckFailure& c = GetParam();
  plan_fault(c.call, 1, c.error_type, "boom");

  EXPECT_ANY_THROW(self().delete_connector_config_ack(payload, payload["status"]));

  EXPECT_EQ(is_stored("cfg-1"), c.kept);
  EXPECT_EQ(count(), c.count);
  EXPECT_TRUE(audits().empty());
}

// The turning point is the transaction. A failing add_to_config_count comes after the row was
// deleted, yet the copy is back and the count is 1, because both are undone together. A failing
// audit comes after the commit, so the copy stays gone and the count is 0.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, RemovalAckFailureTest,
    ::testing::Values(RemovalAckFailure{"records.first_configuration_with_config_id",
                                        "DataLayerError", true, 1},
                      RemovalAckFailure{"records.resolve_agent", "Agent.DoesNotExist", true, 1},
                      RemovalAckFailure{"constants.get", "MissingNameError", true, 1},
                      RemovalAckFailure{"records.in_transaction", "DataLayerError", true, 1},
                      RemovalAckFailure{"records.delete_configuration", "DataLayerError", true, 1},
                      RemovalAckFailure{"records.add_to_config_count", "DataLayerError", true, 1},
                      RemovalAckFailure{"audit.publish_audit_and_notify", "Error", false, 0}),
    failing_call_name<RemovalAckFailure>);

// A failed state takes the saving branch instead of the deleting one. The save comes before the
// audit, so when it throws, the old status remains and nothing is published.
TEST_F(RemovalAckTest, AFailedSaveOfAReportedFailureReachesTheCaller) {
  plan_fault("records.save_configuration", 1, "DataLayerError", "boom");

  EXPECT_THROW(self().delete_connector_config_ack(
                   payload, Value::object({{"status", "failed"}, {"message", "in use"}})),
               host::DataLayerError);

  EXPECT_EQ(stored("cfg-1").remote_status, kDeleting);
  EXPECT_TRUE(audits().empty());
}

}  // namespace
