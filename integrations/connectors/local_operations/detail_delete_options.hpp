// The named arguments of connector_detail_delete, on this node and towards an agent. A member
// left empty was not passed, which differs from one passed as false or none.
#pragma once

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>

namespace integrations::connectors {

struct DetailDeleteOptions {
  // True allows the deletion of a reserved connector.
  std::optional<host::Value> system_delete;
  // When passed, replaces the cluster decision's own is_rpm_command, whatever its value.
  std::optional<host::Value> is_rpm_command;
  // The incoming request, handed to the audit event of an uninstall sent to an agent; null when
  // not passed. The deletion on this node does not read it.
  const host::HttpRequest* request = nullptr;
};

}  // namespace integrations::connectors
