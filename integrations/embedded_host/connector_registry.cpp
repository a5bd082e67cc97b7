// The registry of connector code and the default code of a connector without its own.
#include "integrations/embedded_host/connector_registry.hpp"

#include <mutex>
#include <stdexcept>

namespace integrations::embedded_host {

namespace {

using connectors::host::Value;

// A connector whose package brings no code of its own still has to answer the hooks and the
// health check; there is nothing for it to react to, so it is always available.
class DefaultConnectorCode final : public connectors::host::ConnectorCode {
 public:
  void on_add_config(const Value&, const Value&) override {}
  void on_update_config(const Value&, const Value&, const Value&) override {}
  void on_delete_config(const Value&) override {}
  Value verify_health(const Value&, const Value&) override { return {{"status", "Available"}}; }
};

}  // namespace

ConnectorRegistry::ConnectorRegistry() : default_code_(std::make_shared<DefaultConnectorCode>()) {}

void ConnectorRegistry::register_code(const std::string& name, const std::string& version,
                                      std::shared_ptr<connectors::host::ConnectorCode> code) {
  if (!code) throw std::invalid_argument("connector code to register must not be null");
  std::unique_lock lock(mutex_);
  codes_[{name, version}] = std::move(code);
}

std::shared_ptr<connectors::host::ConnectorCode> ConnectorRegistry::find(
    const std::string& name, const std::string& version) const {
  std::shared_lock lock(mutex_);
  auto found = codes_.find({name, version});
  return found == codes_.end() ? default_code_ : found->second;
}

}  // namespace integrations::embedded_host
