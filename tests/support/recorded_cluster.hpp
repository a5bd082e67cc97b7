// RecordedCluster: a master ("master", SELF_ID "master-node") and one agent ("branch", SELF_ID
// "agent-7") joined by a node network, each an embedded node whose module is loaded from a
// recording, fault-injecting test host with a call log of its own, so that a fault can be planned
// at any host call of either node: the master's remote operations and acknowledgement handlers,
// the agent's receiver and the local operations it runs. Both are in memory with deferred
// background work, scripted package commands and a log of their own, under one password key.
//
// Both start agreed: the connector "imap" 2.1.0 installed on agent-7 (a required "host" and a
// password field "password"), with one configuration "seeded" counted on both, under other ids on
// each node; the agent holds "smtp" 1.0.0 too, and the package folders (each with its info.json)
// of imap, for an install sent again, and of "pager" 2.0.0, which an install brings. Built anew
// for every fault, so it is cheap to build.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/embedded_node/node_network.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class RecordedCluster {
  struct RecordedRoutine;

 public:
  using Value = integrations::connectors::host::Value;
  using EmbeddedNode = integrations::embedded_node::EmbeddedNode;

  RecordedCluster();
  ~RecordedCluster();
  RecordedCluster(const RecordedCluster&) = delete;
  RecordedCluster& operator=(const RecordedCluster&) = delete;

  integrations::connectors::RemoteOperations remote() const;

  // Delivers every queued message and what the deliveries send. A delivery whose own failure
  // path raises out of the network leaves the rest queued; they are delivered all the same.
  void deliver_all();

  // A node's record of configuration `config_id` or connector `name` `version` on agent-7.
  std::optional<integrations::connectors::host::Configuration> configuration_on(
      EmbeddedNode& node, const std::string& config_id);
  std::optional<integrations::connectors::host::Connector> connector_on(EmbeddedNode& node,
                                                                        const std::string& name,
                                                                        const std::string& version);
  // A configuration's config with its passwords decrypted by its node.
  Value clear_config(EmbeddedNode& node, const integrations::connectors::host::Configuration& copy,
                     const Value& schema);

  const Value schema;
  const std::filesystem::path root;  // the agent's connectors root, removed with the cluster
  // What each node logged, all levels.
  const std::shared_ptr<std::ostringstream> master_log = std::make_shared<std::ostringstream>();
  const std::shared_ptr<std::ostringstream> agent_log = std::make_shared<std::ostringstream>();
  std::shared_ptr<integrations::test_host::ScriptedCommandRunner> agent_commands =
      std::make_shared<integrations::test_host::ScriptedCommandRunner>();
  integrations::test_host::CallLog master_calls;
  integrations::test_host::CallLog agent_calls;
  EmbeddedNode master;
  EmbeddedNode agent;

 private:
  std::unique_ptr<RecordedRoutine> agent_routine_;
  integrations::connectors::host::Host agent_facilities_;  // the agent's, but for its routine

 public:
  integrations::test_host::RecordingHost master_recording;
  integrations::test_host::RecordingHost agent_recording;
  integrations::embedded_node::NodeNetwork network;
};
