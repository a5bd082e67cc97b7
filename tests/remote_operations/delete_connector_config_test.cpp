// The remote configuration removal on the master: the record marked as being deleted and kept,
// the request sent and audited, and what a failure at each host call leaves behind.
#include "tests/support/configuration_fixture.hpp"
#include "tests/support/remote_configuration_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The tests run one removal request against a single stored configuration and compare what the
// master keeps, sends, audits and answers with literal expected values. The success test follows
// the whole path, from the saved mark through the request and the audit event to the rendered
// answer. The parameterized test breaks that path at one host call per run and checks how far it
// got. Both compare the stored status with this value, which holds nothing but the status, so an
// older message left in the record would fail them.
const Value kDeleting = Value::object({{"status", "deletion-in-progress"}});

class RemoteDeleteTest : public RemoteConfigurationTest {
 protected:
  // GoogleTest builds a fixture for each test, so each one, including each failure row, starts
  // from its own pending record.
  RemoteDeleteTest() {
    // An update still pending: the removal does not wait for it.
    instance = add_stored("cfg-1", "stored-secret",
                          Value::object({{"status", "in-progress"}, {"message", "pending"}}));
  }

  host::Configuration instance;
};

TEST_F(RemoteDeleteTest, MarksTheRecordSendsTheRemovalAuditsAndAnswersWithTheRecord) {
  const host::Response answer = remote().delete_connector_config(instance);

  ASSERT_EQ(answer.status, 200);
  // Read back from the store instead of from the instance, so the check fails if the mark was set
  // on the object but not saved.
  const host::Configuration kept = stored("cfg-1");
  EXPECT_EQ(kept.remote_status, kDeleting);
  EXPECT_EQ(answer.body->dump(), Value::object({{"id", kept.pk},
                                                {"config_id", "cfg-1"},
                                                {"name", "stored cfg-1"},
                                                {"default", false},
                                                {"config", kept.config},
                                                {"connector", connector.id},
                                                {"agent", "agent-7"},
                                                {"status", 1},
                                                {"remote_status", kDeleting}})
                                     .dump());
  // The request names the configuration by config_id with the connector's name and version. It
  // carries no config, so even the encrypted password stays out of it.
  const Value payload = Value::object(
      {{"config_id", "cfg-1"}, {"connector_name", "imap"}, {"connector_version", "2.1.0"}});
  expect_one_request(payload, "configuration_removed", "DELETE");
  const auto audited = audits();
  ASSERT_EQ(audited.size(), 1u);
  // The audit nests the same payload that was sent. Its "request" is null because this call passes
  // no HTTP request.
  EXPECT_EQ(
      audited[0].fields.dump(),
      Value::object(
          {{"data", {{"data", payload}, {"status", "Success"}}},
           {"operation", "Delete"},
           {"entity", "Connectors"},
           {"exchange", "texchange.tarvo.agent"},
           {"routing_key", "key.agent.audit"},
           {"message",
            "Deleting Configuration of connector [imap] version [2.1.0] on agent [Branch office]"},
           {"request_passed", true},
           {"request", nullptr}})
          .dump());
  // Asking for the removal leaves the connector's count alone. The count drops when the agent's
  // acknowledgement arrives.
  EXPECT_EQ(count(), 0);
}

// A failure at each host call reaches the caller; from the first save on the record stays
// marked, also when the removal never went out.
struct DeleteFailure {
  std::string call;
  std::string error_type;
  // True when the stored status must equal kDeleting after the failure; false means it must
  // differ.
  bool marked;
  bool sent;
};

class RemoteDeleteFailureTest : public RemoteDeleteTest,
                                public ::testing::WithParamInterface<DeleteFailure> {};

// Only the fact that something is thrown is checked here, since each row plans its own error type.
TEST_P(RemoteDeleteFailureTest, ReachesTheCallerAndLeavesTheRecordAsMarkedByThen) {
  const DeleteFailure& c = GetParam();
  plan_fault(c.call, 1, c.error_type, "boom");

  EXPECT_ANY_THROW(remote().delete_connector_config(instance));

  EXPECT_EQ(stored("cfg-1").remote_status == kDeleting, c.marked);
  EXPECT_EQ(broadcasts().size(), c.sent ? 1u : 0u);
}

// The flags trace the order of work: save, then broadcast, then audit and rendering. A fault in
// utils.broadcast_message gives true and false, so the record is marked and no broadcast is
// counted, while a fault in the audit gives true and true.
INSTANTIATE_TEST_SUITE_P(
    AtEachHostCall, RemoteDeleteFailureTest,
    ::testing::Values(DeleteFailure{"records.save_configuration", "DataLayerError", false, false},
                      DeleteFailure{"records.resolve_agent", "Agent.DoesNotExist", true, false},
                      DeleteFailure{"records.get_connector_by_id", "Connector.DoesNotExist", true,
                                    false},
                      DeleteFailure{"utils.broadcast_message", "Error", true, false},
                      DeleteFailure{"audit.publish_audit_and_notify", "Error", true, true},
                      DeleteFailure{"configuration_serializer.data", "Error", true, true}),
    failing_call_name<DeleteFailure>);

}  // namespace
