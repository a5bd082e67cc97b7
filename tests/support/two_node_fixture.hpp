// TwoNodeTest: a master ("master", SELF_ID "master-node") and one agent ("branch", SELF_ID
// "agent-7") in one network, each an embedded node with its own in-memory store, deferred
// background work, scripted package commands and a log of its own, both under one password key
// made for the test. Both hold the connector "imap" 2.1.0 (a required "host" and a password
// field "password"), under different ids, as installed on the agent; the master knows the agent
// as remote, the agent knows itself as local.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_node/node_network.hpp"
#include "integrations/test_host/scripted_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class TwoNodeTest : public ::testing::Test {
 public:
  using Value = integrations::connectors::host::Value;

  // `agent_key`: the agent's own password key in place of the master's.
  explicit TwoNodeTest(std::optional<std::string> agent_key = std::nullopt);

  integrations::connectors::RemoteOperations remote() const;
  // The remote create of a configuration of imap on agent-7, delivered or not.
  integrations::connectors::host::Response create_remotely(const std::string& config_id,
                                                           const std::string& password);

  // The configuration `config_id` in a node's store, if there is one.
  std::optional<integrations::connectors::host::Configuration> configuration_on(
      integrations::embedded_node::EmbeddedNode& node, const std::string& config_id);
  // That configuration's password, decrypted by the node.
  Value password_on(integrations::embedded_node::EmbeddedNode& node, const std::string& config_id);
  // imap's record on a node.
  integrations::connectors::host::Connector connector_on(
      integrations::embedded_node::EmbeddedNode& node);
  // A configuration "cfg-x" the master holds as finished on agent-7 and the agent has never seen.
  integrations::connectors::host::Configuration saved_master_only_configuration();
  // The names of the messages that passed between the nodes, in order.
  std::vector<std::string> passed_names() const;
  // What a node logged, all levels.
  std::string master_log() const { return master_log_->str(); }
  std::string agent_log() const { return agent_log_->str(); }

  // No `secret` on either node's bus (requests, acknowledgements, audits, notifications), in
  // the messages that passed, or in either node's log.
  void expect_secret_kept(const std::string& secret);

  const Value schema = Value::object(
      {{"fields", Value::array({{{"name", "host"}, {"type", "text"}, {"required", true}},
                                {{"name", "password"}, {"type", "password"}}})}});

  std::shared_ptr<std::ostringstream> master_log_ = std::make_shared<std::ostringstream>();
  std::shared_ptr<std::ostringstream> agent_log_ = std::make_shared<std::ostringstream>();
  std::shared_ptr<integrations::test_host::ScriptedCommandRunner> master_commands =
      std::make_shared<integrations::test_host::ScriptedCommandRunner>();
  std::shared_ptr<integrations::test_host::ScriptedCommandRunner> agent_commands =
      std::make_shared<integrations::test_host::ScriptedCommandRunner>();
  integrations::embedded_node::NodeNetwork network;
  integrations::embedded_node::EmbeddedNode& master;
  integrations::embedded_node::EmbeddedNode& agent;
};
