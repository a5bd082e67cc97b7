// The receivers of both nodes against the message table: every request the module carries out
// has its entry in the agent's receiver and every acknowledgement its way into the master's, so
// that a request kind added to the table without them fails here, not at its first delivery.
#include "integrations/connectors/host/node_message_table.hpp"
#include "integrations/embedded_node/agent_requests.hpp"
#include "integrations/embedded_node/master_receiver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace host = integrations::connectors::host;
using integrations::embedded_node::agent_request;
using integrations::embedded_node::MasterReceiver;

TEST(MessageRoutes, EveryRequestTheModuleCarriesOutHasItsEntryInTheAgentsReceiver) {
  for (const host::NodeMessage& message : host::kNodeMessages) {
    SCOPED_TRACE(std::string(message.request));
    if (message.carrier == host::Carrier::outside_module) {
      // It goes to the execution receiver; an entry would never be reached.
      EXPECT_EQ(agent_request(message.kind), nullptr);
    } else {
      ASSERT_NE(agent_request(message.kind), nullptr);
      EXPECT_EQ(agent_request(message.kind)->kind, message.kind);
    }
  }
}

TEST(MessageRoutes, EveryAcknowledgementHasItsWayIntoTheMastersReceiver) {
  for (const host::NodeMessage& message : host::kNodeMessages) {
    SCOPED_TRACE(std::string(message.request));
    EXPECT_EQ(MasterReceiver::applies(message.kind), host::is_acknowledged(message));
  }
}

}  // namespace
