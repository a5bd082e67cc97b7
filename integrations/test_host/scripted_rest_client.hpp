// A stand-in for the platform's REST interface: each request is answered by the first scripted
// answer whose target and verb match it (an answer that gives neither matches every request); a
// request no answer matches gets none. As the real client does, a request without a target is
// refused. Thread-safe.
#pragma once

#include "integrations/connectors/host/rest_client.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/test_host/error_by_name.hpp"

#include <optional>
#include <string>
#include <vector>

namespace integrations::test_host {

using connectors::host::Value;

// The answer to the requests that match `target` and `verb` (absent: any): `result`, or `error`
// raised.
struct ScriptedRestAnswer {
  std::optional<Value> target;
  std::optional<std::string> verb;
  Value result = nullptr;
  std::optional<ScriptedError> error;
};

class ScriptedRestClient final : public connectors::host::RestClient {
 public:
  explicit ScriptedRestClient(std::vector<ScriptedRestAnswer> answers);

  Value make_request(const Value& target, const std::string& verb, const Value& argument) override;

 private:
  const ScriptedRestAnswer* answer_for(const Value& target, const std::string& verb) const;

  const std::vector<ScriptedRestAnswer> answers_;
};

}  // namespace integrations::test_host
