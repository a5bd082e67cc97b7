// The configurations that a connector's code receives with a lifecycle hook (a changed active
// flag, a deletion): all of the connector's configurations, decrypted, keyed by config_id.
#pragma once

#include "integrations/connectors/host/connector_utils.hpp"
#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

namespace integrations::connectors {

inline host::Value hook_configurations(const host::Host& platform,
                                       const host::Connector& connector) {
  host::GetConfigurationArgs args;
  args.conn_id = connector.id;
  args.decrypt = true;
  args.config_schema = connector.config_schema;
  args.convert_to_dict = true;
  return platform.utils->get_configuration(args);
}

}  // namespace integrations::connectors
