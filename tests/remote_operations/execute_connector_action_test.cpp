// The remote action execution: the request record in progress with the whole action request,
// the execute_action message, and the audit event that the request may ask for.
#include "tests/support/remote_request_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The tests send an action request through execute_connector_action and follow it into the saved
// request record, the message to the agent, the audit event and the answer. One test covers the
// full path with different audit values, one the connector lookup that comes before any save, and
// one a failure at successive host calls. Cases in a loop share one platform: the bus is cleared
// between them where messages are counted, but saved requests pile up, so the checks look at the
// newest record or at the growth in number.
class ExecuteConnectorActionTest : public RemoteRequestTest {
 protected:
  // A discarded value stands for "leave the key out", which keeps a missing audit key distinct
  // from one that is present and false.
  static Value action_request(Value audit) {
    Value input = {{"connector", "splunk"},
                   {"version", "2.1.0"},
                   {"operation", "run_query"},
                   {"params", {{"query", "index=main"}}}};
    if (!audit.is_discarded()) input["audit"] = std::move(audit);
    return input;
  }
};

TEST_F(ExecuteConnectorActionTest, RecordsSendsAndAuditsWhenTheRequestAsksForIt) {
  struct Case {
    const char* label;
    Value audit;
    bool audited;
  };
  // The audit value counts by its truthiness: false and the empty text act like a missing key, and
  // "yes" acts like true.
  const std::vector<Case> cases{
      {"no audit key", Value(Value::value_t::discarded), false},
      {"audit false", false, false},
      {"audit empty text", "", false},
      {"audit true", true, true},
      {"audit a non-empty text", "yes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this the last case would find two audit events, its own and the one from the "audit
    // true" case.
    platform.bus().clear();
    const Value input = action_request(c.audit);
    const auto request = request_to("/api/integration/execute/");
    const auto answer = remote().execute_connector_action("c-1", input, "agent-r", &request);

    // Records of earlier cases are still stored, so the newest one belongs to this case.
    const auto saved = requests().back();
    EXPECT_EQ(saved.connector, connector.id);
    EXPECT_EQ(saved.configuration, "c-1");
    EXPECT_EQ(saved.agent, "agent-r");
    EXPECT_EQ(saved.remote_status, "in-progress");
    EXPECT_EQ(saved.action, "execute_action");
    // The record keeps the whole input, including the audit key when there is one.
    EXPECT_EQ(saved.request_payload.dump(), input.dump());

    // The message is the rendered record plus three keys. The record refers to the connector by
    // its id, so name and version have to be added.
    Value expected_payload = rendered(saved);
    expected_payload["connector_name"] = "splunk";
    expected_payload["connector_version"] = "2.1.0";
    expected_payload["request_id"] = saved.id;
    EXPECT_EQ(
        sent_payload("execute_action", "receiveRemoteConnectorExecutionRequest", "GET", "agent-r")
            .dump(),
        expected_payload.dump());
    EXPECT_EQ(answer.status, 200);
    // The answer is the plain rendering, so the three keys added for the agent must not leak into
    // it.
    EXPECT_EQ(answer.body->dump(), rendered(saved).dump());

    const auto audited = audits();
    ASSERT_EQ(audited.size(), c.audited ? 1u : 0u);
    // Nothing was audited in this case, so reading the first element below would be out of range.
    if (!c.audited) continue;
    // The audit holds the rendering without the extra keys, and its message shows the agent's
    // name, "remote one", instead of the id "agent-r".
    const Value expected_audit = {{"data", {{"data", rendered(saved)}, {"status", "Success"}}},
                                  {"operation", "Execute"},
                                  {"entity", "Connectors"},
                                  {"exchange", "texchange.tarvo.agent"},
                                  {"routing_key", "key.agent.audit"},
                                  {"message",
                                   "Executing action [run_query] of connector [splunk] version "
                                   "[2.1.0] on agent [remote one]"},
                                  {"request_passed", true},
                                  {"request", {{"REQUEST_URI", "/api/integration/execute/"}}}};
    EXPECT_EQ(audited[0].fields.dump(), expected_audit.dump());
  }
}

TEST_F(ExecuteConnectorActionTest, TheConnectorIsFoundByNameVersionAndAgentOrNotAtAll) {
  struct Case {
    const char* label;
    Value input;
    const char* agent;
  };
  // Each row gets one part of the lookup wrong and keeps the other two right, so each part is
  // shown to matter. The operation is left out because the lookup throws first.
  const std::vector<Case> cases{
      {"named by its id", {{"connector", connector.id}, {"version", "2.1.0"}}, "agent-r"},
      {"another version", {{"connector", "splunk"}, {"version", "9.0.0"}}, "agent-r"},
      {"another agent", {{"connector", "splunk"}, {"version", "2.1.0"}}, "self-agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(remote().execute_connector_action("c-1", c.input, c.agent),
                 host::Connector::DoesNotExist);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_TRUE(audits().empty());
  }
}

TEST_F(ExecuteConnectorActionTest, AFailureReachesTheCallerAndKeepsWhatWasSavedOrSent) {
  struct Case {
    const char* call;
    const char* error_type;
    bool saved;
    bool sent;
  };
  // The rows follow the order of the calls. Lookup and validation come before the save, so they
  // leave nothing; from records.first_agent on, the record stays although the call failed.
  const std::vector<Case> cases{
      {"records.get_connector", "DataLayerError", false, false},
      {"execute_action_serializer.is_valid", "ValidationError", false, false},
      {"records.first_agent", "DataLayerError", true, false},
      {"utils.broadcast_message", "Error", true, false},
      {"audit.publish_audit_and_notify", "Error", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    platform.bus().clear();
    // The number is taken anew because saved records outlive their case. It stays 0 through the
    // first two rows, then grows to 1, 2 and 3.
    const auto before = requests().size();
    fail_next(c.call, c.error_type);
    // The audit is asked for in each row; otherwise the last one would never reach its failing
    // call and nothing would be thrown.
    EXPECT_THROW(remote().execute_connector_action("c-1", action_request(true), "agent-r"),
                 std::exception);
    EXPECT_EQ(requests().size(), before + (c.saved ? 1 : 0));
    EXPECT_EQ(broadcasts().empty(), !c.sent);
    // This holds for the last row too, because there the audit call itself is what fails.
    EXPECT_TRUE(audits().empty());
  }
}

}  // namespace
