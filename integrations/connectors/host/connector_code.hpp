// The connector-code object: the connector package's own code, as get_connector_instance returns
// it. The module passes it decrypted copies only; what a hook does is the connector's business.
// A hook may raise ConnectorError or any other error. Called on the module's calling thread.
#pragma once

#include "integrations/connectors/host/value.hpp"

namespace integrations::connectors::host {

class ConnectorCode {
 public:
  virtual ~ConnectorCode() = default;
  // A configuration was stored; `config` is decrypted and holds "config_id" and "name".
  virtual void on_add_config(const Value& config, const Value& active) = 0;
  // A configuration was changed from `old_config` to `new_config` (both decrypted).
  virtual void on_update_config(const Value& old_config, const Value& new_config,
                                const Value& active) = 0;
  // A configuration was deleted; `config` is decrypted.
  virtual void on_delete_config(const Value& config) = 0;
  // Checks the connector's health with one configuration; returns a mapping that callers extend.
  virtual Value verify_health(const Value& config, const Value& active) = 0;
};

}  // namespace integrations::connectors::host
