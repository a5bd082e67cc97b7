// ConnectorRegistry: the connector code the embedded host hands out, by connector name and
// version, and the default code of a connector that registered none (its hooks do nothing and
// its health check answers {"status": "Available"}). Thread-safe.
#pragma once

#include "integrations/connectors/host/connector_code.hpp"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>

namespace integrations::embedded_host {

class ConnectorRegistry {
 public:
  ConnectorRegistry();

  // Registers `code` for this name and version, replacing earlier code. Null code raises
  // std::invalid_argument.
  void register_code(const std::string& name, const std::string& version,
                     std::shared_ptr<connectors::host::ConnectorCode> code);
  // The code registered for this name and version, otherwise the default code (one object,
  // shared by every connector without code of its own).
  std::shared_ptr<connectors::host::ConnectorCode> find(const std::string& name,
                                                        const std::string& version) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<connectors::host::ConnectorCode>>
      codes_;
  std::shared_ptr<connectors::host::ConnectorCode> default_code_;
};

}  // namespace integrations::embedded_host
