// PlatformDecisions: what a clustered platform would decide for the connector utilities, with
// the answers of a single node as defaults. A host, a test or a scenario of the command-line
// program may set each answer; it is then given back unchanged, whatever its shape, so that
// callers can also be shown answers a real platform should never give. Thread-safe.
//
// | question                  | default                                                      |
// |---------------------------|--------------------------------------------------------------|
// | is this the active primary | [true, <this node's SELF_ID>]                               |
// | the primary's answer      | host::ConnectorError: no active primary node to forward to   |
// | broadcast to the cluster  | [false, false, null]: not a package command, not propagated, |
// |                           | no cluster command                                           |
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <mutex>
#include <optional>

namespace integrations::embedded_host {

using connectors::host::Value;

class PlatformDecisions {
 public:
  void set_active_primary(Value answer);
  void set_primary_answer(Value answer);
  void set_cluster_decision(Value answer);

  Value active_primary(const Value& self_id) const;
  // Raises host::ConnectorError until an answer has been set.
  Value primary_answer() const;
  Value cluster_decision() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Value> active_primary_;
  std::optional<Value> primary_answer_;
  std::optional<Value> cluster_decision_;
};

}  // namespace integrations::embedded_host
