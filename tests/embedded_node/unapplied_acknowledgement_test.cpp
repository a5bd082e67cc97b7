// An acknowledgement that the master cannot apply ends what would otherwise wait for ever: the
// sending agent's health request is answered failed and its install in progress becomes
// installation_failed, so that the install can be requested again; another agent's records stay
// as they are.
#include "tests/support/recorded_cluster.hpp"

#include <gtest/gtest.h>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::test_host::Fault;

class UnappliedAcknowledgementTest : public ::testing::Test {
 protected:
  // Fails the master's first host call from here on: the receiver's first look-up, since the
  // master does nothing else while the messages are delivered.
  void fail_masters_next_call(const std::string& call) {
    cluster.master_calls.clear();
    cluster.master_calls.plan_fault(Fault{call, 1, "DataLayerError", "database is locked"});
  }

  Value install_request() const {
    return Value::object({{"name", "pager"},
                          {"version", "2.0.0"},
                          {"agent", "agent-7"},
                          {"rpm_name", "tarvo-connector-pager-2.0.0"}});
  }

  const integrations::embedded_node::PassedMessage& passed(const std::string& name) const {
    for (const auto& message : cluster.network.passed()) {
      if (message.name == name) return message;
    }
    throw std::out_of_range("no message " + name + " passed");
  }

  RecordedCluster cluster;
};

TEST_F(UnappliedAcknowledgementTest, AHealthAnswerThatCannotBeRecordedAnswersItsRequestFailed) {
  for (const char* call : {"constants.get", "records.record_execute_action_answer"}) {
    SCOPED_TRACE(call);
    const Value request = cluster.remote()
                              .connector_health_check("seeded", "imap", "2.1.0", nullptr, "agent-7")
                              .body.value();
    fail_masters_next_call(call);

    cluster.deliver_all();

    EXPECT_EQ(passed("health_check_ack").failure, "database is locked");
    const auto stored = cluster.master.platform().records().execute_action_with_id(request["id"]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->remote_status, Value::object({{"status", "failed"}}));
    EXPECT_EQ(
        stored->result,
        Value::object({{"status", {{"status", "disconnected"}, {"message", "database is locked"}}},
                       {"_status", false}}));
  }
}

TEST_F(UnappliedAcknowledgementTest, AnInstallReportThatCannotBeAppliedLeavesTheInstallToRetry) {
  Value data = install_request();
  cluster.remote().connector_install(data);
  fail_masters_next_call("constants.get");

  cluster.deliver_all();

  EXPECT_EQ(passed("install_connector_ack").failure, "database is locked");
  auto pager = cluster.connector_on(cluster.master, "pager", "2.0.0");
  ASSERT_TRUE(pager);
  EXPECT_EQ(pager->remote_status,
            Value::object({{"status", "failed"}, {"message", "database is locked"}}));

  data = install_request();
  EXPECT_EQ(cluster.remote().connector_install(data).status, host::status::HTTP_200_OK);
  cluster.deliver_all();
  pager = cluster.connector_on(cluster.master, "pager", "2.0.0");
  EXPECT_EQ(pager->remote_status["status"], "finished");
  EXPECT_EQ(cluster.connector_on(cluster.agent, "pager", "2.0.0")->status, "Completed");
}

TEST_F(UnappliedAcknowledgementTest, AReportNamingAnotherAgentEndsNothingOfThatAgent) {
  // The master's own connector, being installed on its own agent.
  host::Connector own;
  own.name = "notes";
  own.version = "1.0.0";
  own.agent = "master-node";
  own.remote_status = Value::object({{"status", "in-progress"}});
  cluster.master.platform().records().save_connector(own);
  fail_masters_next_call("constants.get");

  cluster.agent.module().brodacast_connector_operation_message(
      nullptr, "install", "failed", "notes", "1.0.0", "master-node", "no such package");
  cluster.deliver_all();

  EXPECT_TRUE(passed("install_connector_ack").failure);
  EXPECT_EQ(cluster.master.platform()
                .records()
                .get_connector("notes", "1.0.0", "master-node")
                .remote_status,
            Value::object({{"status", "in-progress"}}));
}

}  // namespace
