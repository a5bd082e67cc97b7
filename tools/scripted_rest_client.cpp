// Scripted answers of the platform's REST interface.
#include "tools/scripted_rest_client.hpp"

#include "integrations/embedded_host/error_by_name.hpp"

namespace integrations::tools {

namespace {

// Answers each REST request from a list of scripted answers fixed at construction and records its
// outcome. A request holds the mutex throughout: it is checked for a target, matched against the
// list, then raises the scripted error or returns the scripted result. Both error paths record
// their outcome through this helper, so they share one shape.
Value raised(const std::string& type, const std::string& text) {
  Value outcome = Value::object();
  outcome["raised"] = Value::object();
  outcome["raised"]["type"] = type;
  outcome["raised"]["text"] = text;
  return outcome;
}

}  // namespace

ScriptedRestClient::ScriptedRestClient(std::vector<RestScript> answers)
    : answers_(std::move(answers)) {}

// Script order decides: an answer that gives neither target nor verb hides all later ones. The
// pointer refers into answers_, which no method changes.
const RestScript* ScriptedRestClient::answer_for(const Value& target,
                                                 const std::string& verb) const {
  for (const auto& answer : answers_) {
    if (answer.target && *answer.target != target) continue;
    if (answer.verb && *answer.verb != verb) continue;
    return &answer;
  }
  return nullptr;
}

Value ScriptedRestClient::make_request(const Value& target, const std::string& verb, const Value&) {
  std::lock_guard lock(mutex_);
  if (target.is_null()) {
    const std::string text = "no target was given for the " + verb + " request";
    // Recorded before the raise, or the failed request would be missing from outcomes().
    outcomes_.push_back(raised("ConnectorError", text));
    embedded_host::raise_error_by_name("ConnectorError", text);
  }
  const RestScript* answer = answer_for(target, verb);
  if (answer != nullptr && answer->error) {
    outcomes_.push_back(raised(answer->error->type, answer->error->text));
    embedded_host::raise_error_by_name(answer->error->type, answer->error->text);
  }
  // Without a match the result is null, and it is still recorded as an outcome.
  Value result = answer != nullptr ? answer->result : Value(nullptr);
  Value outcome = Value::object();
  outcome["result"] = result;
  outcomes_.push_back(std::move(outcome));
  return result;
}

std::vector<Value> ScriptedRestClient::outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

}  // namespace integrations::tools
