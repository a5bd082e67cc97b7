// Scripted answers of the platform's REST interface.
#include "integrations/test_host/scripted_rest_client.hpp"

namespace integrations::test_host {

// Answers requests from a list that is fixed here and const afterwards, which is why no mutex is
// needed. A null target raises before the list is searched; otherwise the first match decides.
ScriptedRestClient::ScriptedRestClient(std::vector<ScriptedRestAnswer> answers)
    : answers_(std::move(answers)) {}

const ScriptedRestAnswer* ScriptedRestClient::answer_for(const Value& target,
                                                         const std::string& verb) const {
  for (const auto& answer : answers_) {
    // An answer without a target or verb hides the narrower ones listed after it.
    if (answer.target && *answer.target != target) continue;
    if (answer.verb && *answer.verb != verb) continue;
    return &answer;
  }
  return nullptr;
}

Value ScriptedRestClient::make_request(const Value& target, const std::string& verb, const Value&) {
  if (target.is_null()) {
    raise_error_by_name("ConnectorError", "no target was given for the " + verb + " request");
  }
  const ScriptedRestAnswer* answer = answer_for(target, verb);
  if (answer == nullptr) return nullptr;
  // A scripted error wins over a result set in the same answer.
  if (answer->error) raise_error_by_name(answer->error->type, answer->error->text);
  return answer->result;
}

}  // namespace integrations::test_host
