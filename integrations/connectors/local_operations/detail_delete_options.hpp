// The named arguments that the local connector deletion reads. A member left empty was not
// passed, which differs from one passed as false or none.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <optional>

namespace integrations::connectors {

struct DetailDeleteOptions {
  // True allows the deletion of a reserved connector.
  std::optional<host::Value> system_delete;
  // When passed, replaces the cluster decision's own is_rpm_command, whatever its value.
  std::optional<host::Value> is_rpm_command;
};

}  // namespace integrations::connectors
