// The StatusRecords of an operation that finished or failed on this node.
#include "integrations/connectors/node_messages.hpp"

#include "integrations/connectors/host_access.hpp"

#include <utility>

namespace integrations::connectors {

host::Value finished_status(const host::Host& host, host::Value message) {
  return status_record(remote_status_value(host, "finished"), std::move(message));
}

host::Value failed_status(const host::Host& host, host::Value message) {
  return status_record(remote_status_value(host, "failed"), std::move(message));
}

}  // namespace integrations::connectors
