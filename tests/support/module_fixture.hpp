// ModuleTest: the one setting every operation test starts from. An embedded node: an in-memory
// embedded host in deferred-thread mode, whose package commands go to a scripted runner (no test
// ever runs a real package manager), wrapped by a recording, fault-injecting host; the node's
// module is loaded from the recording host. This node's own agent ("self-agent", the SELF_ID
// setting) is stored as a local agent.
//
// The fixture lives in the global namespace so that TEST_F(ModuleTest, ...) and fixtures derived
// from it need no qualification. Seeding helpers write straight to `platform`, so seeding is never
// recorded; the call log is cleared after the module is loaded, so `calls` holds only what the test
// itself caused. Background work waits until run_background_work().
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"
#include "integrations/test_host/scripted_connector_code.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// How many of the latest bus messages and passed messages a fixture keeps to read back.
inline constexpr std::size_t kKeptMessages = 10'000;

class ModuleTest : public ::testing::Test {
 public:
  using Value = integrations::connectors::host::Value;

  ModuleTest();
  ~ModuleTest() override;

  // The package commands' stand-in; script its answers before the operation runs.
  std::shared_ptr<integrations::test_host::ScriptedCommandRunner> commands;
  integrations::test_host::CallLog calls;
  integrations::embedded_node::EmbeddedNode node;
  integrations::embedded_host::EmbeddedHost& platform;
  integrations::test_host::RecordingHost recording;
  // The module the node loaded last (node.load_module replaces it): module->get_agent_obj(...).
  struct LoadedModule {
    const integrations::embedded_node::EmbeddedNode* node;
    const integrations::connectors::ConnectorsModule* get() const { return &node->module(); }
    const integrations::connectors::ConnectorsModule* operator->() const { return get(); }
    const integrations::connectors::ConnectorsModule& operator*() const { return *get(); }
  } module{&node};

  integrations::connectors::SelfOperations self() const;
  integrations::connectors::RemoteOperations remote() const;

  // Seeding, straight into the platform's store.
  integrations::connectors::host::Agent add_agent(std::string agent_id, bool is_local = true,
                                                  std::string name = "");
  // Saved as given (id 0 creates it); returned with its id.
  integrations::connectors::host::Connector add_connector(
      integrations::connectors::host::Connector connector);
  // Saved as given, so pass password values already encrypted (see encrypt); returned with its pk.
  integrations::connectors::host::Configuration add_configuration(
      integrations::connectors::host::Configuration configuration);
  // `config` with its password fields encrypted by the platform, as the store keeps them.
  Value encrypt(const Value& schema, Value config);
  // Registers new scripted connector code for the connector's name and version and returns it.
  std::shared_ptr<integrations::test_host::ScriptedConnectorCode> script_code(
      const integrations::connectors::host::Connector& connector);

  // What the platform sent, in order: bus messages of kind "broadcast" and of kind "audit".
  std::vector<integrations::embedded_host::BusMessage> broadcasts() const;
  std::vector<integrations::embedded_host::BusMessage> audits() const;
  // The texts the module logged at `level` ("error", "exception", "info", "warn"), in order.
  std::vector<std::string> logged(const std::string& level) const;
  // The names of the recorded host calls, in order.
  std::vector<std::string> call_names() const;

  // Makes the `occurrence`-th call named `call` (counting from 1) raise `error_type` with `text`.
  void plan_fault(std::string call, int occurrence, std::string error_type, std::string text);

  // Runs the background work started so far, and the work it starts, on this thread.
  void run_background_work();

  // An incoming request whose META holds REQUEST_URI.
  static integrations::connectors::host::HttpRequest request_to(std::string uri);

 private:
  // The platform's bus, for the read-only helpers above.
  const integrations::embedded_host::InProcessBus* bus_;
};
