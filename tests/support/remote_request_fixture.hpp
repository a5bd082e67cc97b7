// RemoteRequestTest: common ground of the tests of the requests the master records as
// ExecuteAction records and sends to an agent. It seeds the remote agent "agent-r" (named
// "remote one") and its connector "splunk" 2.1.0, and reads back the stored requests and the one
// message sent.
#pragma once

#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RemoteRequestTest : public ModuleTest {
 protected:
  RemoteRequestTest() {
    add_agent("agent-r", false, "remote one");
    integrations::connectors::host::Connector record;
    record.name = "splunk";
    record.version = "2.1.0";
    record.agent = "agent-r";
    record.remote_status = {{"status", "finished"}};
    connector = add_connector(record);
    calls.clear();
  }

  std::vector<integrations::connectors::host::ExecuteAction> requests() {
    return platform.records().all_execute_actions();
  }

  // The stored request as the serializer renders it: the fields in the serializer's order.
  static Value rendered(const integrations::connectors::host::ExecuteAction& request) {
    return {{"id", request.id},
            {"connector", request.connector ? Value(*request.connector) : Value(nullptr)},
            {"configuration", request.configuration},
            {"agent", request.agent},
            {"remote_status", request.remote_status},
            {"action", request.action},
            {"request_payload", request.request_payload},
            {"result", request.result},
            {"modified", request.modified}};
  }

  // The one message sent: its payload, after checking where and how it went.
  Value sent_payload(const std::string& name, const std::string& method, const Value& verb,
                     const Value& target) {
    const auto sent = broadcasts();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty()) return nullptr;
    EXPECT_EQ(sent[0].fields["name"], name);
    EXPECT_EQ(sent[0].fields["method"], method);
    EXPECT_EQ(sent[0].fields["verb"], verb);
    EXPECT_EQ(sent[0].fields["target"], target);
    return sent[0].fields["payload"];
  }

  // Makes the next call named `call` raise. Faults stay planned by occurrence, so a test that
  // injects one after another never clears the call log in between.
  void fail_next(const std::string& call, const std::string& error_type) {
    plan_fault(call, static_cast<int>(calls.calls_named(call).size()) + 1, error_type, "injected");
  }

  integrations::connectors::host::Connector connector;
};
