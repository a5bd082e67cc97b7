// The single-node answers to the platform's questions, and the answers set in their place.
#include "integrations/embedded_host/platform_decisions.hpp"

#include "integrations/connectors/host/errors.hpp"

namespace integrations::embedded_host {

void PlatformDecisions::set_active_primary(Value answer) {
  // Setters and getters share this one mutex, so a reader gets either the previous answer or the
  // new one, whole. A JSON null also counts as a set answer and replaces the default.
  std::lock_guard lock(mutex_);
  active_primary_ = std::move(answer);
}

void PlatformDecisions::set_primary_answer(Value answer) {
  std::lock_guard lock(mutex_);
  primary_answer_ = std::move(answer);
}

void PlatformDecisions::set_cluster_decision(Value answer) {
  std::lock_guard lock(mutex_);
  cluster_decision_ = std::move(answer);
}

Value PlatformDecisions::active_primary(const Value& self_id) const {
  std::lock_guard lock(mutex_);
  // The copy to return is made while the lock is held, so a later setter cannot change what the
  // caller received.
  if (active_primary_) return *active_primary_;
  return Value::array({true, self_id});
}

Value PlatformDecisions::primary_answer() const {
  std::lock_guard lock(mutex_);
  // The test is for an answer having been set, not for its content, so a null answer is returned
  // and does not raise.
  if (primary_answer_) return *primary_answer_;
  throw connectors::host::ConnectorError(
      "no active primary node to forward to: this host is a single node");
}

Value PlatformDecisions::cluster_decision() const {
  std::lock_guard lock(mutex_);
  if (cluster_decision_) return *cluster_decision_;
  return Value::array({false, false, nullptr});
}

}  // namespace integrations::embedded_host
