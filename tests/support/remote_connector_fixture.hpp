// Common ground of the tests of remote connectors on the master: the remote agent "agent-9"
// (named "nine") and the master's record of its connector "splunk" 2.1.0, REMOTE_STATUS values
// that tell the failed states apart (the stock ones share "failed", which would hide a rewrite),
// and the checks of a request sent to the agent, an audit event and a notification.
#pragma once

#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

class RemoteConnectorTest : public ModuleTest {
 protected:
  using Connector = integrations::connectors::host::Connector;
  using HttpRequest = integrations::connectors::host::HttpRequest;
  using BusMessage = integrations::embedded_host::BusMessage;

  RemoteConnectorTest() { add_agent("agent-9", false, "nine"); }

  void use_distinct_failed_states() {
    Value states = platform.constants().get("REMOTE_STATUS");
    states["installation_failed"] = "installation-failed";
    states["uninstall_failed"] = "uninstall-failed";
    platform.constants().set("REMOTE_STATUS", states);
  }

  Connector add_splunk(Value remote_status) {
    Connector record;
    record.name = "splunk";
    record.version = "2.1.0";
    record.label = "Splunk";
    record.agent = "agent-9";
    record.status = "Completed";
    record.remote_status = std::move(remote_status);
    record = add_connector(record);
    calls.clear();
    return record;
  }

  std::optional<Connector> stored_splunk() {
    auto matching = platform.records().connectors_matching("splunk", "2.1.0", "agent-9");
    if (matching.empty()) return std::nullopt;
    return matching.front();
  }

  static void expect_request(const BusMessage& sent, const Value& payload,
                             const std::string& action, const std::string& verb) {
    EXPECT_EQ(sent.fields["payload"].dump(), payload.dump());
    EXPECT_EQ(sent.fields["name"], action);
    EXPECT_EQ(sent.fields["method"], "receiveRemoteConnectorInstructionRequest");
    EXPECT_EQ(sent.fields["verb"], verb);
    EXPECT_EQ(sent.fields["target"], "agent-9");
  }

  // An audit event of a request: the keyword `request` is always passed, as none when absent.
  static void expect_audit(const BusMessage& event, const Value& payload, const Value& operation,
                           const std::string& message, const HttpRequest* request) {
    EXPECT_EQ(event.fields["data"].dump(),
              Value({{"data", payload}, {"status", "Success"}}).dump());
    EXPECT_EQ(event.fields["operation"], operation);
    EXPECT_EQ(event.fields["entity"], "Connectors");
    EXPECT_EQ(event.fields["exchange"], "texchange.tarvo.agent");
    EXPECT_EQ(event.fields["routing_key"], "key.agent.audit");
    EXPECT_EQ(event.fields["message"], message);
    EXPECT_EQ(event.fields["request_passed"], true);
    EXPECT_EQ(event.fields["request"], request != nullptr ? request->META : Value(nullptr));
  }

  // The one notification of an applied acknowledgement, without the keyword `request`.
  void expect_notification(const Value& data, const Value& status, const std::string& message,
                           const Value& agent_id, const std::string& operation) {
    const auto events = audits();
    ASSERT_EQ(events.size(), 1u);
    Value notify_data = Value::object();
    notify_data["data"] = data;
    notify_data["status"] = status;
    notify_data["message"] = message;
    notify_data["agent_id"] = agent_id;
    EXPECT_EQ(events[0].fields["data"].dump(), notify_data.dump());
    EXPECT_EQ(events[0].fields["operation"], operation);
    EXPECT_EQ(events[0].fields["entity"], "Connector");
    EXPECT_EQ(events[0].fields["exchange"], "texchange.tarvo.integration");
    EXPECT_EQ(events[0].fields["routing_key"], "key.integration.notify");
    EXPECT_EQ(events[0].fields["message"], message);
    EXPECT_EQ(events[0].fields["request_passed"], false);
  }

  // Makes a writer elsewhere delete the splunk record just before the `occurrence`-th call named
  // `call` reaches the store.
  void delete_splunk_before(const std::string& call, int occurrence = 1) {
    calls.plan_interleaving(
        {call, occurrence,
         [this] { platform.records().delete_connectors_matching("splunk", "2.1.0", "agent-9"); }});
  }
};
