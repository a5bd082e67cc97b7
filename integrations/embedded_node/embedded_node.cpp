// Loading the module on the embedded host and routing the install-or-remove reports to it.
#include "integrations/embedded_node/embedded_node.hpp"

#include <string>

namespace integrations::embedded_node {

using connectors::host::Value;

EmbeddedNode::EmbeddedNode(embedded_host::EmbeddedHostOptions options)
    : platform_(std::move(options)),
      module_(std::make_unique<connectors::ConnectorsModule>(platform_.host())) {
  report_through_module(platform_.installer());
}

EmbeddedNode::~EmbeddedNode() {
  // Work still running may report; the module must be there until it is done.
  platform_.threads().wait_until_idle();
}

void EmbeddedNode::load_module(const connectors::host::Host& facilities) {
  module_ = std::make_unique<connectors::ConnectorsModule>(facilities);
}

void EmbeddedNode::report_through_module(embedded_host::PackageInstaller& installer) {
  // The reporter looks the module up at each report, so a module loaded later is the one told.
  installer.set_reporter([this](const Value& connector_id, const std::string& command,
                                const std::string& status, const std::string& message) {
    module_->brodacast_connector_operation_message(connector_id, command, status, nullptr, nullptr,
                                                   nullptr, message);
  });
}

}  // namespace integrations::embedded_node
