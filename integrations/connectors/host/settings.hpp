// The host's settings object. Attributes the module reads: SELF_ID, LW_AGENT, RELEASE_VERSION,
// APPLIANCE_PUBLIC_KEY.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <string_view>

namespace integrations::connectors::host {

class Settings {
 public:
  virtual ~Settings() = default;
  // The current value of a setting; MissingNameError when the host has no such setting.
  // Thread-safe.
  virtual Value get(std::string_view name) const = 0;
};

}  // namespace integrations::connectors::host
