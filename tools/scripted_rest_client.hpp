// The scenario's stand-in for the platform's REST interface: each request is answered by the
// first scripted answer whose target and verb match it (an answer that gives neither matches
// every request); a request no answer matches gets none. As the real client does, a request
// without a target is refused. Every outcome is kept, in order, for the transcript.
// Thread-safe.
#pragma once

#include "integrations/connectors/host/rest_client.hpp"
#include "tools/scenario.hpp"

#include <mutex>
#include <vector>

namespace integrations::tools {

class ScriptedRestClient final : public connectors::host::RestClient {
 public:
  explicit ScriptedRestClient(std::vector<RestScript> answers);

  Value make_request(const Value& target, const std::string& verb, const Value& argument) override;

  // One entry per request, in order: {"result": value} or {"raised": {"type", "text"}}.
  std::vector<Value> outcomes() const;

 private:
  const RestScript* answer_for(const Value& target, const std::string& verb) const;

  std::vector<RestScript> answers_;
  mutable std::mutex mutex_;
  std::vector<Value> outcomes_;
};

}  // namespace integrations::tools
