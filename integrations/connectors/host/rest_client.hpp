// The client of the platform's REST interface.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <string>

namespace integrations::connectors::host {

class RestClient {
 public:
  virtual ~RestClient() = default;
  // Sends `verb` to `target` (a path or reference of the platform; none is refused). `argument`
  // is the key to authenticate with for a DELETE, the JSON body for a POST. Returns the answer
  // body. A refused or failed request raises ConnectorError; the key is never logged.
  // Thread-safe.
  virtual Value make_request(const Value& target, const std::string& verb,
                             const Value& argument) = 0;
};

}  // namespace integrations::connectors::host
