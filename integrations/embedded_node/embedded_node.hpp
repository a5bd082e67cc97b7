// EmbeddedNode: one node assembled from the embedded host and the module loaded from it, wired
// to each other once. The host's install-or-remove routine reports each outcome through the
// module's acknowledgement writer, so the node that holds a connector tells the master how its
// install or removal ended; neither library can do this wiring itself, since the embedded host
// never includes the module.
//
// The module is loaded from the host's own table, or, after load_module, from a table that wraps
// or replaces some of the host's facilities (a recording test host, scripted stand-ins).
//
// Neither copyable nor movable: the routine's reporter points at the node. Destroying it first
// waits for detached background work, which may still report through the module.
#pragma once

#include "integrations/connectors/helper.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/embedded_host/package_installer.hpp"

#include <memory>

namespace integrations::embedded_node {

class EmbeddedNode {
 public:
  // Raises what EmbeddedHost and ConnectorsModule raise when they cannot be built.
  explicit EmbeddedNode(embedded_host::EmbeddedHostOptions options = {});
  ~EmbeddedNode();
  EmbeddedNode(const EmbeddedNode&) = delete;
  EmbeddedNode& operator=(const EmbeddedNode&) = delete;

  embedded_host::EmbeddedHost& platform() { return platform_; }
  const connectors::ConnectorsModule& module() const { return *module_; }

  // Loads the module anew from `facilities`, which must outlive the node or the next load; the
  // reports go to the new module from then on. Only while no operation of the old module runs.
  void load_module(const connectors::host::Host& facilities);

  // Makes another install-or-remove routine of this node (one built on wrapped facilities)
  // report through the module as the host's own does.
  void report_through_module(embedded_host::PackageInstaller& installer);

 private:
  embedded_host::EmbeddedHost platform_;
  std::unique_ptr<connectors::ConnectorsModule> module_;
};

}  // namespace integrations::embedded_node
