// The host a scenario runs on, assembled and filled from the scenario: an embedded node whose
// host is in memory with deferred threads and scripted package commands, the scenario's connector
// code and platform decisions, and the test host's stand-ins for the REST interface, the
// connector folders and the runtime; wrapped by the recording test host, from which the node's
// module is loaded. The install-or-remove routine is built on the recording facilities so that
// what it does is logged, and reports through the node's module like the host's own.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/embedded_host/package_installer.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "integrations/test_host/scripted_file_system.hpp"
#include "integrations/test_host/scripted_rest_client.hpp"
#include "integrations/test_host/scripted_runtime.hpp"
#include "tools/observed_threads.hpp"
#include "tools/scenario.hpp"
#include "tools/transcript_events.hpp"

#include <memory>
#include <string>

namespace integrations::tools {

class ScenarioHost {
 public:
  // Builds the host and fills the store; raises ScenarioError for a connector folder whose name
  // the host refuses.
  explicit ScenarioHost(const NodeScript& node);
  ~ScenarioHost();
  ScenarioHost(const ScenarioHost&) = delete;
  ScenarioHost& operator=(const ScenarioHost&) = delete;

  // The node's name in the scenario; empty for the only node of a single-node scenario.
  const std::string& name() const { return name_; }
  const connectors::ConnectorsModule& module() const { return node_->module(); }
  // The node the scenario's calls are made on, to join it to a network.
  embedded_node::EmbeddedNode& node() { return *node_; }
  test_host::CallLog& log() { return log_; }
  // The store as the host's request handlers see it; look-ups here are not logged.
  connectors::host::RecordStore& records();

  // Gives the platform's decisions from now on.
  void decide(const DecisionScript& decisions);

  // Runs the background work started so far, and the work it starts, to its end.
  void run_background();

  // What the transcript's events are made of, with the faults planned so far.
  EventSources event_sources(std::vector<PlannedFault> faults) const;
  // Every stored record, by table, in storage order.
  Value stored_records();
  // The connector folders still on the node.
  Value folders() const;

 private:
  void fill_store(const NodeScript& node);
  void add_folders(const NodeScript& node);

  std::shared_ptr<test_host::ScriptedCommandRunner> commands_;
  std::unique_ptr<embedded_node::EmbeddedNode> node_;
  embedded_host::EmbeddedHost* platform_ = nullptr;
  test_host::ScriptedRuntime runtime_;
  test_host::ScriptedFileSystem files_;
  test_host::ScriptedRestClient rest_;
  std::unique_ptr<embedded_host::RecordSerializers> serializers_;
  test_host::CallLog log_;
  std::unique_ptr<ObservedThreads> threads_;
  std::unique_ptr<connectors::host::ConnectorViews> views_;
  connectors::host::Host inner_;
  std::unique_ptr<test_host::RecordingHost> recording_;
  std::unique_ptr<embedded_host::PackageInstaller> installer_;
  Value appliance_key_ = nullptr;
  std::string name_;
};

}  // namespace integrations::tools
