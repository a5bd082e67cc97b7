// The network between a master and an agent: delivery only after the operation, in the order
// sent; routing by target and the drop of what no node takes; a failed delivery that stops no
// other; the agent's own records in place of the master's ids; and the failed acknowledgement of
// a request whose record the agent lacks.
#include "tests/support/two_node_fixture.hpp"

#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"

#include <functional>

namespace {

namespace host = integrations::connectors::host;
using integrations::connectors::SelfOperations;
using Value = host::Value;

TEST_F(TwoNodeTest, ARemoteCreateReachesTheAgentOnlyWhenDeliveredAndFinishesOnTheMaster) {
  auto code = std::make_shared<integrations::test_host::ScriptedConnectorCode>();
  // The test keeps its own pointer to the scripted code, so the calls the agent makes on it can be
  // read after delivery. It is registered under imap 2.1.0 before anything is delivered, since the
  // create runs against it on the agent.
  agent.platform().registry().register_code("imap", "2.1.0", code);
  ASSERT_EQ(create_remotely("cfg-1", "s3cret-1").status, host::status::HTTP_200_OK);
  // The create has already answered 200 here, yet nothing has passed and the agent holds no copy:
  // the answer only says the request was queued, and the master's record stays in-progress until
  // the acknowledgement arrives.
  EXPECT_TRUE(network.passed().empty());
  EXPECT_FALSE(configuration_on(agent, "cfg-1"));
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "in-progress");

  network.deliver_pending();

  // Asserted rather than expected, because the checks below index entries 0 and 1, which a shorter
  // list would not have.
  ASSERT_EQ(passed_names(),
            (std::vector<std::string>{"configure_connector", "configure_connector_ack"}));
  // Messages carry node names, master and branch, which are distinct from the agent id agent-7
  // that requests are addressed with.
  EXPECT_EQ(network.passed()[0].from, "master");
  EXPECT_EQ(network.passed()[0].to, "branch");
  EXPECT_EQ(network.passed()[1].from, "branch");
  EXPECT_EQ(network.passed()[1].to, "master");
  EXPECT_EQ(network.passed()[1].verb, "POST");
  // The agent's copy hangs on the agent's own connector, not on the id the master sent.
  const auto on_agent = configuration_on(agent, "cfg-1");
  ASSERT_TRUE(on_agent);
  EXPECT_EQ(on_agent->connector, connector_on(agent).id);
  // Without this the check before it would prove little: were both ids equal, a copy that kept the
  // master's connector id would pass as well.
  EXPECT_NE(connector_on(agent).id, connector_on(master).id);
  EXPECT_EQ(password_on(agent, "cfg-1"), "s3cret-1");
  // Only the agent's connector code sees the password in clear.
  ASSERT_FALSE(code->calls_of("on_add_config").empty());
  EXPECT_EQ(code->calls_of("on_add_config")[0].arguments[0]["password"], "s3cret-1");
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "finished");
  EXPECT_EQ(connector_on(master).config_count, 1);
  EXPECT_EQ(connector_on(agent).config_count, 1);
  expect_secret_kept("s3cret-1");
}

TEST_F(TwoNodeTest, QueuedRequestsAreDeliveredInTheOrderSentBeforeTheirAcknowledgements) {
  create_remotely("cfg-1", "s3cret-1");
  // Read before any delivery, so the update is sent while the create still waits in the queue and
  // both requests are pending together.
  auto stored = configuration_on(master, "cfg-1").value();
  Value change = Value::object(
      {{"name", "mail cfg-1"}, {"config", {{"host", "mail2.example"}, {"password", "s3cret-2"}}}});
  remote().update_connector_config(stored, change);

  // One call also delivers what the deliveries themselves send. The queue starts as create,
  // update; each acknowledgement joins behind what already waits, so the update passes before the
  // create's acknowledgement.
  network.deliver_pending();

  // Had the update overtaken the create, the agent would have had nothing to update.
  EXPECT_EQ(passed_names(),
            (std::vector<std::string>{"configure_connector", "configuration_update",
                                      "configure_connector_ack", "configuration_update_ack"}));
  EXPECT_EQ(password_on(agent, "cfg-1"), "s3cret-2");
  EXPECT_EQ(configuration_on(agent, "cfg-1")->config["host"], "mail2.example");
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "finished");
  expect_secret_kept("s3cret-1");
  expect_secret_kept("s3cret-2");
}

// Queues the removal of cfg-1 and the create of cfg-2, with the master's copy of cfg-1 gone
// before the agent's removal acknowledgement arrives for it: that delivery fails.
void queue_a_removal_whose_acknowledgement_fails(TwoNodeTest& test) {
  // The first create is delivered in full, so cfg-1 exists on both nodes and entries 0 and 1 of
  // the passed messages are taken by it. Callers that index later entries rely on this.
  test.create_remotely("cfg-1", "s3cret-1");
  test.network.deliver_pending();
  // This copy outlives the master's record and supplies the pk for the direct delete at the end.
  auto doomed = test.configuration_on(test.master, "cfg-1").value();
  test.remote().delete_connector_config(doomed);
  test.create_remotely("cfg-2", "s3cret-2");
  // Deleted straight from the master's records, which sends no message. The removal request is
  // already queued, so the agent still carries it out and its acknowledgement finds no record. On
  // failure the assertion leaves only this helper, not the calling test.
  ASSERT_TRUE(test.master.platform().records().delete_configuration(doomed.pk));
}

TEST_F(TwoNodeTest, AFailedDeliveryIsLoggedOnTheReceiverAndTheOthersGoOn) {
  queue_a_removal_whose_acknowledgement_fails(*this);

  network.deliver_pending();

  // Entries 0 and 1 are the delivered create of cfg-1, 2 is the removal request, 3 the create of
  // cfg-2, and 4 and 5 their acknowledgements in the same order.
  const auto& removal_ack = network.passed()[4];
  ASSERT_EQ(removal_ack.name, "configuration_removed_ack");
  ASSERT_TRUE(removal_ack.failure);
  EXPECT_NE(master_log().find("Delivery of configuration_removed_ack from node branch failed"),
            std::string::npos)
      << master_log();
  // The failure lies in the acknowledgement alone: the agent had already removed its copy when the
  // master failed to take the answer.
  EXPECT_FALSE(configuration_on(agent, "cfg-1"));
  EXPECT_EQ(network.passed()[5].name, "configure_connector_ack");
  EXPECT_FALSE(network.passed()[5].failure);
  EXPECT_EQ(configuration_on(master, "cfg-2")->remote_status["status"], "finished");
}

TEST_F(TwoNodeTest,
       UnlessAskedTheNetworkKeepsNothingAndAnObserverSeesEachMessageAsItsDeliveryEnds) {
  // With nothing kept, the observer is the only way this test can see the messages.
  network.keep_passed(0);
  std::vector<integrations::embedded_node::PassedMessage> observed;
  // The observer writes into a local vector by reference and stays set for the later deliveries
  // too, so the vector must live as long as messages are delivered.
  network.set_passed_observer([&](const integrations::embedded_node::PassedMessage& message) {
    observed.push_back(message);
  });
  create_remotely("cfg-1", "s3cret-1");
  auto doomed = configuration_on(master, "cfg-1").value();
  network.deliver_pending();
  remote().delete_connector_config(doomed);
  ASSERT_TRUE(master.platform().records().delete_configuration(doomed.pk));

  network.deliver_pending();

  EXPECT_TRUE(network.passed().empty());
  // Two messages for the create and two for the removal: request and acknowledgement each time.
  // The last one fails because the master's record was deleted before the second delivery.
  ASSERT_EQ(observed.size(), 4u);
  EXPECT_EQ(observed[0].name, "configure_connector");
  EXPECT_EQ(observed[0].payload["config_id"], "cfg-1");
  EXPECT_EQ(observed[1].to, "master");
  EXPECT_FALSE(observed[1].failure);
  EXPECT_EQ(observed[3].name, "configuration_removed_ack");
  EXPECT_TRUE(observed[3].failure);

  // A limit of one keeps the newest message: the create of cfg-2 passes two, and only its
  // acknowledgement remains.
  network.keep_passed(1);
  create_remotely("cfg-2", "s3cret-2");
  network.deliver_pending();
  ASSERT_EQ(network.passed().size(), 1u);
  EXPECT_EQ(network.passed()[0].name, "configure_connector_ack");
}

TEST_F(TwoNodeTest, ADeliveryFailureThatCannotBeLoggedStopsNoOtherDelivery) {
  queue_a_removal_whose_acknowledgement_fails(*this);
  // From here the master's module writes its log through a host whose first error line fails.
  integrations::test_host::CallLog calls;
  // The recording host wraps the master's own host, so records and log stay the same and the
  // queued messages still meet the state prepared above.
  integrations::test_host::RecordingHost recording(master.platform().host(), calls);
  master.load_module(recording.host());
  // The call log is new, so occurrence 1 is the first error line written after the module was
  // reloaded, which is the one reporting the failed removal acknowledgement.
  calls.plan_fault({"logger.error", 1, "Error", "the log is full"});

  network.deliver_pending();

  // The helper's own delivery accounts for two messages and this one for four; the log fault
  // neither loses nor repeats any.
  ASSERT_EQ(network.passed().size(), 6u);
  ASSERT_EQ(network.passed()[4].name, "configuration_removed_ack");
  EXPECT_TRUE(network.passed()[4].failure);
  // Shows that the planned fault really struck: had the line been written, the rest of the test
  // would only repeat the case of a working log.
  EXPECT_EQ(master_log().find("Delivery of configuration_removed_ack"), std::string::npos)
      << "the line failed: " << master_log();
  EXPECT_EQ(network.passed()[5].name, "configure_connector_ack");
  EXPECT_FALSE(network.passed()[5].failure);
  EXPECT_EQ(configuration_on(master, "cfg-2")->remote_status["status"], "finished");
}

TEST_F(TwoNodeTest, WhatNoNodeTakesIsDroppedAndTheMastersOwnReportsStayOnTheMaster) {
  // The agent is known to the master's records but no node runs it, so the request is sent and
  // finds no one to take it.
  host::Agent unreachable;
  unreachable.agent_id = "agent-9";
  master.platform().records().save_agent(unreachable);
  remote().agent_health_check(Value::object({{"agent", "agent-9"}}));
  Value own = Value::object({{"agent", "master-node"}});
  // The master's check of itself leaves no entry among the passed messages: the single one
  // expected below is the request for agent-9.
  SelfOperations(master.module()).agent_health_check(own);

  network.deliver_pending();

  ASSERT_EQ(passed_names(), std::vector<std::string>{"agent_health_check"});
  // A dropped message is still recorded, marked undelivered and with an empty receiver, so it can
  // be told apart from one that was delivered and failed.
  EXPECT_FALSE(network.passed()[0].delivered);
  EXPECT_EQ(network.passed()[0].to, "");
  EXPECT_NE(master_log().find("No node runs the target agent agent-9 of agent_health_check"),
            std::string::npos)
      << master_log();
}

TEST_F(TwoNodeTest, HealthAnswersCompleteTheirRequestsAndShowAsLastKnownHealth) {
  create_remotely("cfg-1", "s3cret-1");
  network.deliver_pending();
  const Value first =
      remote().connector_health_check("cfg-1", "imap", "2.1.0", nullptr, "agent-7").body.value();
  const Value agent_check = remote().agent_health_check(Value::object({{"agent", "agent-7"}}));
  network.deliver_pending();

  // Both answers came in with one delivery. Matching the ids below ties each result to its own
  // request, so swapped answers would fail.
  const auto requests = master.platform().records().all_execute_actions();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].id, first["id"]);
  // The whole object is compared, so a key left over beside the status would fail too.
  EXPECT_EQ(requests[0].remote_status, Value::object({{"status", "finished"}}));
  EXPECT_EQ(requests[0].result["_status"], true);
  EXPECT_EQ(requests[0].result["config_id"], "cfg-1");
  EXPECT_EQ(requests[1].id, agent_check["id"]);
  EXPECT_EQ(requests[1].remote_status, Value::object({{"status", "finished"}}));
  EXPECT_EQ(requests[1].result["status"]["health_status"],
            Value::object({{"status", "Agent Available"}}));

  const Value second =
      remote().connector_health_check("cfg-1", "imap", "2.1.0", nullptr, "agent-7").body.value();
  // Nothing is delivered after the second check, so the health shown can only be the stored answer
  // to the first one. It is the connector's result, entry 0, and not the later agent check in
  // entry 1.
  EXPECT_EQ(second["last_known_health_status"], requests[0].result);
  expect_secret_kept("s3cret-1");
}

TEST_F(TwoNodeTest, AnActionOrUpgradeWithoutAReceiverOfItsOwnIsLoggedOnTheAgent) {
  remote().agent_upgrade("agent-7", Value::binary({1, 2, 3}), "upgrade-key");
  network.deliver_pending();

  ASSERT_EQ(passed_names(), std::vector<std::string>{"agent_upgrade_request"});
  // A request that no receiver carries out counts as delivered without failure. It sends no
  // acknowledgement either, so the log line is its only trace on the agent.
  EXPECT_FALSE(network.passed()[0].failure);
  EXPECT_NE(agent_log().find("Received agent_upgrade_request request 1; no receiver on this node "
                             "carries it out"),
            std::string::npos)
      << agent_log();
}

// An agent under another password key cannot read what the master sends.
class ForeignKeyTest : public TwoNodeTest {
 public:
  ForeignKeyTest() : TwoNodeTest(integrations::embedded_host::PasswordCipher::generate_key_hex()) {}
};

TEST_F(ForeignKeyTest, ACreateIsAcknowledgedAsFailedAndNoPasswordShows) {
  create_remotely("cfg-1", "s3cret-1");
  network.deliver_pending();

  EXPECT_FALSE(configuration_on(agent, "cfg-1"));
  EXPECT_EQ(configuration_on(master, "cfg-1")->remote_status["status"], "failed");
  // The master still reads its own copy with its own key, so a failed create does not cost it the
  // password.
  EXPECT_EQ(password_on(master, "cfg-1"), "s3cret-1");
  expect_secret_kept("s3cret-1");
}

// A request the agent cannot carry out on a record of its own: the agent acknowledges the
// failure itself, so the master's record leaves the pending state with the agent's reason.
struct UnservedCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  // Prepares the nodes and sends the request but delivers nothing; the test body delivers.
  std::function<void(TwoNodeTest&)> request;
  // The master's record that waits for the answer: its remote status now.
  std::function<Value(TwoNodeTest&)> master_state;
  // Part of the message to look for, not the whole text.
  const char* expected_message;
};

// The fixture already derives from the googletest base class, so only the parameter interface is
// added; TestWithParam would bring that base in a second time.
class UnservedOnAgentTest : public TwoNodeTest,
                            public ::testing::WithParamInterface<UnservedCase> {};

// Uses the agent's own connector id, as the two nodes number their records separately. The master
// keeps its connector and therefore still sends the request.
void forget_imap_on_agent(TwoNodeTest& test) {
  test.agent.platform().records().delete_connector(test.connector_on(test.agent).id);
}

// Looks the record up anew, since a copy taken before delivery would still show the old state.
Value configuration_state(TwoNodeTest& test) {
  return test.configuration_on(test.master, "cfg-x").value().remote_status;
}

Value connector_state(TwoNodeTest& test) { return test.connector_on(test.master).remote_status; }

TEST_P(UnservedOnAgentTest, TheMastersRecordEndsFailedWithTheAgentsReason) {
  GetParam().request(*this);
  network.deliver_pending();

  const Value state = GetParam().master_state(*this);
  EXPECT_EQ(state["status"], "failed");
  EXPECT_NE(host::text_of(state["message"]).find(GetParam().expected_message), std::string::npos)
      << state;
  // A refusal by the agent is an ordinary answer: the request and its acknowledgement must both be
  // delivered without failure.
  for (const auto& message : network.passed()) EXPECT_FALSE(message.failure) << message.name;
}

constexpr const char* kNotInstalled =
    "Connector imap version 2.1.0 is not installed on agent agent-7";
constexpr const char* kNoConfiguration = "Configuration cfg-x does not exist on agent agent-7";

INSTANTIATE_TEST_SUITE_P(
    Requests, UnservedOnAgentTest,
    ::testing::Values(
        UnservedCase{"create_for_an_uninstalled_connector",
                     [](TwoNodeTest& test) {
                       forget_imap_on_agent(test);
                       test.create_remotely("cfg-x", "s3cret-x");
                     },
                     configuration_state, kNotInstalled},
        UnservedCase{"update_of_an_unknown_configuration",
                     [](TwoNodeTest& test) {
                       // The configuration exists on the master alone, so the update is accepted
                       // there and only the agent finds nothing to change.
                       auto stored = test.saved_master_only_configuration();
                       Value change = Value::object({{"name", "ghost"}});
                       test.remote().update_connector_config(stored, change);
                     },
                     configuration_state, kNoConfiguration},
        UnservedCase{"detail_update_of_an_uninstalled_connector",
                     [](TwoNodeTest& test) {
                       forget_imap_on_agent(test);
                       auto imap = test.connector_on(test.master);
                       Value details = Value::object({{"active", false}});
                       test.remote().connector_detail_update(details, imap, nullptr, true);
                     },
                     connector_state, kNotInstalled},
        // The agent's delete refuses a reserved connector without acknowledging anything.
        UnservedCase{"uninstall_of_a_reserved_connector",
                     [](TwoNodeTest& test) {
                       // Only the agent's record is marked as reserved. The master's stays
                       // deletable, so the uninstall gets past the master and is refused on the
                       // agent.
                       auto reserved = test.connector_on(test.agent);
                       reserved.system = true;
                       test.agent.platform().records().save_connector(reserved);
                       auto imap = test.connector_on(test.master);
                       test.remote().connector_detail_delete(imap, false);
                     },
                     connector_state, "Reserved connector 'imap' cannot be deleted."}),
    [](const auto& test_case) { return std::string(test_case.param.label); });

}  // namespace
